/*
 * Checks that the default font's size setting falls back on sizes that are not positive, and how
 * it measures Shift-JIS text at full and half width. It then draws text into a headless 200 x 60
 * back buffer and checks that pixels change only within a one-pixel margin around the measured
 * string.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/default_font.h"
#include "platform/graphs.h"
#include "platform/kit.h"
#include "platform/soft_image.h"
#include "test_support.h"

namespace vesk {
namespace {

TEST(DefaultFont, SizeAndWidths) {
    // Zero, like the -5 below, falls back to 16.
    dxlib_set_font_size(0);
    EXPECT_EQ(dxlib_get_font_size(), 16);
    dxlib_set_font_size(24);
    EXPECT_EQ(dxlib_get_font_size(), 24);
    // A two-byte character is as wide as the size and a one-byte character half as wide: 2 x 24 =
    // 48 and 2 x 12 = 24.
    EXPECT_EQ(dxlib_get_draw_string_width("\x82\x6c\x82\x72"), 48);  // ＭＳ: full width
    EXPECT_EQ(dxlib_get_draw_string_width("AB"), 24);                // half width
    EXPECT_EQ(dxlib_get_draw_string_width("AB\x82"), 24);            // lone lead byte
    EXPECT_EQ(dxlib_get_draw_string_width(""), 0);
    dxlib_set_font_size(-5);
    EXPECT_EQ(dxlib_get_font_size(), 16);
}

TEST(DefaultFont, TextOverItsEdgeInTheBackBuffer) {
    ASSERT_EQ(test::start_headless_kit(200, 60), 0);
    dxlib_draw_box(0, 0, 200, 60, 0x808080, 1);
    dxlib_set_font_size(24);
    const char* text = "\x83\x65\x83\x58\x83\x67";  // テスト
    const int x = 20, y = 10, w = dxlib_get_draw_string_width(text);
    ASSERT_EQ(dxlib_draw_string(x, y, text, 0xFFFFFF, 0x000000), 0);

    int white = 0, black = 0;
    for (int py = 0; py < 60; ++py)
        for (int px = 0; px < 200; ++px) {
            uint32_t v;
            std::memcpy(&v, draw_screen_pixels() + (py * 200 + px) * 4, 4);
            // The top byte is masked off so only the colour is compared.
            v &= 0xFFFFFF;
            bool inside = px >= x - 1 && px <= x + w && py >= y - 1 && py <= y + 25;
            if (!inside) {
                EXPECT_EQ(v, 0x808080u) << px << "," << py;
                continue;
            }
            white += v == 0xFFFFFF;
            black += v == 0;
        }
    // Both the white text and the black second colour must appear in the box.
    EXPECT_GT(white, 20);
    EXPECT_GT(black, 20);
    dxlib_end();
}

}  // namespace
}  // namespace vesk
