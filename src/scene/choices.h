// The choice menu and the click map, offered from the choice tables of the current block
// depth.
#pragma once

#include <string_view>

namespace vesk {

// Shows the choices of the current block depth (game mode 2).
void open_choice_menu();
// Shows the click map of that name from `_MAP` (game mode 3).
void open_click_map(std::string_view name);

void draw_choice_menu();
void draw_click_map();

}  // namespace vesk
