// The choice menu and the click map, offered from the choice tables of the current block
// depth.
#pragma once

#include <cstdint>
#include <string_view>

#include "screens/screen_handlers.h"

namespace vesk {

extern const ScreenHandlerSet kChoiceMode;
extern const ScreenHandlerSet kClickMapMode;

// As many entries as the interpreter's choice tables hold at one depth.
constexpr int32_t CHOICE_MENU_ENTRIES = 20;
constexpr int32_t CHOICE_TEXT_NORMAL = 0;
constexpr int32_t CHOICE_TEXT_HOVERED = 1;
constexpr int32_t CLICK_MAP_HIGHLIGHT_FULL = 16;

// A click-map region's highlight: where it is taken from in the hover picture, and how it
// goes out once the mouse has left.
struct ClickMapRegion {
    int32_t source_x = 0;
    int32_t source_y = 0;
    int32_t fade = 0;     // 1: the highlight fades out slowly ('*')
    int32_t counter = 0;  // 0-16; the highlight's opacity in sixteenths
};

// One record for both: the click map uses the same count, rectangles and hovered entry.
struct ChoiceMenu {
    int32_t count = 0;  // entries shown, at most CHOICE_MENU_ENTRIES
    int32_t plate_graph = -1;
    int32_t hover_plate_graph = -1;  // optional
    // Per entry the normal and hovered text pictures, both of the plate's size.
    int32_t text_images[CHOICE_MENU_ENTRIES][2] = {};
    int32_t text_graphs[CHOICE_MENU_ENTRIES][2] = {};
    // Game coordinates; inside when left <= x < right and top <= y < bottom.
    int32_t left[CHOICE_MENU_ENTRIES] = {};
    int32_t top[CHOICE_MENU_ENTRIES] = {};
    int32_t right[CHOICE_MENU_ENTRIES] = {};
    int32_t bottom[CHOICE_MENU_ENTRIES] = {};
    int32_t hovered = 0;  // 1-based entry under the mouse, 0 none

    ClickMapRegion regions[CHOICE_MENU_ENTRIES];
    // The click map's pictures (soft images owned here) and their graphs; -1 none. The third
    // is only ever rebuilt where it exists.
    int32_t map_base_image = -1;
    int32_t map_base_graph = -1;
    int32_t map_hover_image = -1;
    int32_t map_hover_graph = -1;
    int32_t map_third_image = -1;
    int32_t map_third_graph = -1;

    ChoiceMenu();
};
extern ChoiceMenu choice_menu;

// Shows the choices of the current block depth (game mode 2).
void open_choice_menu();
// Shows the click map of that name from `_MAP` (game mode 3).
void open_click_map(std::string_view name);
// Frees the choice plates and entries; clears the cancel target and the hovered entry.
void close_choice_menu();
// Clears the click map's cancel target, hovered entry and highlights; its base picture stays
// on screen as the background.
void close_click_map();

void draw_choice_menu();
void draw_click_map();

// Deletes the 20 pairs of choice text pictures and their graphs (they become none).
void free_choice_texts();

// After every graph was voided: the choice plate graphs, the 20 pairs of choice text graphs
// and the three click-map graphs set to none.
void forget_choice_graphs();
// The choice plates where their soft images exist, and the normal and hover text graphs of
// every shown choice, made again.
void rebuild_choice_graphs();
// The click map's base and hover graphs, and the third picture's where it exists.
void rebuild_click_map_graphs();

// A press (button bits: 1 left, 2 right) on the choice list or click map, and a mouse move
// over it.
void decide_choice(int32_t buttons);
void hover_choices();

}  // namespace vesk
