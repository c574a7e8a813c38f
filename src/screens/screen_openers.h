// Screens that script commands open: settings, save and load, map and dictionary, and the
// window-menu greying that goes with the menu lock.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

// open_save_load_screen's first argument.
enum SaveScreenKind : int32_t {
    SAVE_SCREEN_LOAD = 0,
    SAVE_SCREEN_SAVE = 1,
};

// How a screen opens: with its opening transition, or at once (from the window menu).
enum ScreenOpening : int32_t {
    OPEN_WITH_TRANSITION = 0,
    OPEN_AT_ONCE = 1,
};

void open_config(int32_t no_transition);
void open_save_load_screen(int32_t is_save, int32_t no_transition);
// What the window menu greys, as the menu lock S0 counts it.
enum WindowMenuLevel : int32_t {
    MENU_GREY_NONE = 0,
    MENU_GREY_SAVE = 1,
    MENU_GREY_SAVE_LOAD = 2,
    MENU_GREY_ALL = 3,  // while a screen or a scroll holds the game
};
// Greys the window-menu items for the level (and the lock S0).
void update_window_menu(int32_t level);
void open_map_screen(std::string_view name);
// The DICT command.
void dictionary_command(int32_t n);

// Draw handlers of those screens.
void draw_config();
void draw_save_load_screen();
void draw_map_screen();
void draw_dictionary();

// Make those screens' graphs again from their soft images.
void create_config_graphs();
void rebuild_save_screen_graphs();
void create_map_graphs();
void create_dictionary_graphs();

}  // namespace vesk
