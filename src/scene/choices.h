// The choice menu and the click map, offered from the choice tables of the current block
// depth.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

// Shows the choices of the current block depth (game mode 2).
void open_choice_menu();
// Shows the click map of that name from `_MAP` (game mode 3).
void open_click_map(std::string_view name);
// Frees the choice plates and entries; clears the cancel target and the hovered entry.
void close_choice_menu();
// Clears the click map's cancel target, hovered entry and highlights.
void close_click_map();

void draw_choice_menu();
void draw_click_map();

// After every graph was voided: the choice plate graphs, the 20 pairs of choice text graphs
// and the three click-map graphs set to none.
void forget_choice_graphs();
// The choice plates where their soft images exist, and the normal and hover text graphs of
// every shown choice, made again.
void rebuild_choice_graphs();
// The click map's base and hover graphs, and the third picture's where it exists.
void rebuild_click_map_graphs();

// A press (button bits) on the choice list or click map, and a mouse move over it.
void decide_choice(int32_t buttons);
void hover_choices();

}  // namespace vesk
