/*
 * Checks the centred message box: how split_message_lines breaks text, where layout_message_box
 * puts the box and each line for a font size, and what show_centered_message paints into the back
 * buffer. The drawing test reads pixels at the computed edges to show the box is grey with
 * exclusive right and bottom edges.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/default_font.h"
#include "platform/graphs.h"
#include "platform/kit.h"
#include "screens/message_box.h"
#include "shell/frame_state.h"
#include "test_support.h"

namespace vesk {
namespace {

TEST(MessageBox, LineSplitting) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string text;
        Lines lines;
    } cases[] = {
        {"one line", {"one line"}},
        {"", {""}},
        {"a\nb", {"a", "b"}},
        {"a\n", {"a", ""}},
        {"1\n2\n3\n4\n5\n6\n7\n8", {"1", "2", "3", "4", "5\n6\n7\n8"}},
        {"\x95\x5c\n\x83\x5c", {"\x95\x5c", "\x83\x5c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split_message_lines(c.text), c.lines) << c.text;
}

TEST(MessageBox, BoxGeometry) {
    dxlib_set_font_size(24);
    // At size 24 "AB" measures 24 pixels, so the box is 24 + 100 = 124 wide, and one line gives a
    // box 110 high whose text starts 15 above the middle.
    MessageBoxLayout one = layout_message_box("AB", 640, 480);
    EXPECT_EQ(one.top, 240 - 45);
    EXPECT_EQ(one.bottom, 240 + 65);
    EXPECT_EQ(one.left, (640 - 124) / 2);
    EXPECT_EQ(one.right, (640 + 124) / 2);
    EXPECT_EQ(one.line_x, std::vector<int>{(640 - 24) / 2});
    EXPECT_EQ(one.line_y, std::vector<int>{240 - 15});

    MessageBoxLayout five = layout_message_box("A\nAAAA\n\n\nA\nA", 641, 481);
    EXPECT_EQ(five.lines.size(), 5u);
    // Each further line adds 30: five lines start at 240 - 5 * 15 = 165, and the box runs from 30
    // above the first line to 80 below the last.
    EXPECT_EQ(five.top, 240 - 30 - 75);
    EXPECT_EQ(five.bottom, 240 + 75 + 50);
    EXPECT_EQ(five.left, (641 - 148) / 2);  // odd game width: both halves round down
    EXPECT_EQ(five.right, (641 + 148) / 2);
    EXPECT_EQ(five.line_y, (std::vector<int>{165, 195, 225, 255, 285}));
    EXPECT_EQ(five.line_x[1], (641 - 48) / 2);
}

TEST(MessageBox, DrawnIntoTheBackBuffer) {
    ASSERT_EQ(test::start_headless_kit(640, 480), 0);
    frame_state.game_width = 640;
    frame_state.game_height = 480;
    dxlib_set_font_size(16);
    dxlib_draw_box(0, 0, 640, 480, 0x123456, 1);  // cleared first

    const char* text = "\x8b\x4e\x93\xae\n\x83\x65\x83\x58\x83\x67";  // 起動 / テスト
    show_centered_message(text);
    // The call switches the font to size 24 whatever size was set before.
    EXPECT_EQ(dxlib_get_font_size(), 24);
    MessageBoxLayout box = layout_message_box(text, 640, 480);
    auto at = [](int x, int y) {
        uint32_t v;
        std::memcpy(&v, draw_screen_pixels() + (y * 640 + x) * 4, 4);
        return v & 0xFFFFFF;
    };
    EXPECT_EQ(at(box.left, box.top), 0x808080u);
    EXPECT_EQ(at(box.right - 1, box.bottom - 1), 0x808080u);
    // Outside the box reads black although the screen was filled with 0x123456, so the call
    // repaints the whole screen before drawing the box.
    EXPECT_EQ(at(box.left - 1, box.top), 0u);
    EXPECT_EQ(at(box.right, box.bottom - 1), 0u);
    EXPECT_EQ(at(box.left, box.bottom), 0u);
    int white = 0;
    for (int y = box.line_y[1]; y < box.line_y[1] + 24; ++y)
        for (int x = box.line_x[1]; x < box.line_x[1] + 72; ++x)
            white += at(x, y) == 0xFFFFFF;
    EXPECT_GT(white, 10);
    dxlib_end();
}

}  // namespace
}  // namespace vesk
