/*
 * Shows the engine's modal message in three steps: split_message_lines cuts the text into lines,
 * layout_message_box measures each line with the current font and centres the box and lines on the
 * game screen, and show_centered_message draws the result, flips it and blocks until a key or
 * button. The font size is set before the layout is measured, because the line widths depend on
 * it.
 */
#include "screens/message_box.h"

#include <algorithm>

#include "platform/default_font.h"
#include "platform/graphs.h"
#include "platform/input.h"
#include "platform/kit.h"
#include "platform/sjis.h"
#include "shell/frame_state.h"

namespace vesk {

namespace {

constexpr uint32_t kBoxColour = 0x808080;
constexpr uint32_t kTextColour = 0xFFFFFF;
constexpr uint32_t kEdgeColour = 0;

}  // namespace

std::vector<std::string> split_message_lines(std::string_view text) {
    std::vector<std::string> lines;
    // Only kMessageBoxMaxLines - 1 breaks are taken, so the last line keeps everything after them.
    // Text without a line feed, empty text included, gives one line.
    for (int i = 0; i < kMessageBoxMaxLines - 1; ++i) {
        size_t lf = find_char(text, '\n');
        if (lf == std::string_view::npos) break;
        lines.emplace_back(text.substr(0, lf));
        text.remove_prefix(lf + 1);
    }
    lines.emplace_back(text);
    return lines;
}

MessageBoxLayout layout_message_box(std::string_view text, int game_width, int game_height) {
    MessageBoxLayout layout;
    layout.lines = split_message_lines(text);
    const int n = static_cast<int>(layout.lines.size());
    std::vector<int> widths;
    int widest = 0;
    for (const std::string& line : layout.lines) {
        widths.push_back(dxlib_get_draw_string_width(line));
        widest = std::max(widest, widths.back());
    }
    // The box is 50 px wider than the widest line on each side. On a 1280 x 720 screen with two
    // lines, the widest 300 px, the box runs from 440 to 840 and from 300 to 440, and the lines
    // start at y 330 and 360.
    const int box_width = widest + 100;
    layout.left = (game_width - box_width) / 2;
    layout.top = game_height / 2 - 30 - 15 * n;
    layout.right = (game_width + box_width) / 2;
    layout.bottom = game_height / 2 + 15 * n + 50;
    for (int i = 0; i < n; ++i) {
        layout.line_x.push_back((game_width - widths[i]) / 2);
        layout.line_y.push_back(game_height / 2 - 15 * n + 30 * i);
    }
    return layout;
}

void show_centered_message(std::string_view text) {
    dxlib_clear_draw_screen();
    // Set before layout_message_box, which measures the lines at the current font size.
    dxlib_set_font_size(kMessageBoxFontSize);
    MessageBoxLayout layout =
        layout_message_box(text, frame_state.game_width, frame_state.game_height);
    dxlib_draw_box(layout.left, layout.top, layout.right, layout.bottom, kBoxColour, 1);
    for (size_t i = 0; i < layout.lines.size(); ++i)
        dxlib_draw_string(layout.line_x[i], layout.line_y[i], layout.lines[i], kTextColour,
                          kEdgeColour);
    dxlib_screen_flip();
    dxlib_wait_key();
}

}  // namespace vesk
