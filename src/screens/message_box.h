// The engine's one modal message: a grey box in the middle of the game screen with a few
// lines of text, shown until the player presses a key or a button. Drawn into the game
// window itself, so it also works in full screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk {

constexpr int kMessageBoxMaxLines = 5;
constexpr int kMessageBoxFontSize = 24;

// At most five lines: the first four end at a line feed, the fifth keeps the rest
// (further line feeds included).
std::vector<std::string> split_message_lines(std::string_view text);

struct MessageBoxLayout {
    int left = 0, top = 0, right = 0, bottom = 0;  // the grey box, right and bottom exclusive
    std::vector<std::string> lines;
    std::vector<int> line_x;  // top-left of each line
    std::vector<int> line_y;
};
// Where the box and its lines go on a game screen of the given size, measured with the
// default font at its current size.
MessageBoxLayout layout_message_box(std::string_view text, int game_width, int game_height);

// Clears the screen, draws the message, shows it and waits for a key or button.
void show_centered_message(std::string_view text);

}  // namespace vesk
