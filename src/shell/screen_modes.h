// Screen modes (window, full screen, maximised), the display they run on, the window's
// stretch rate and the window menu.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

enum ScreenMode : int32_t {
    SCREEN_MODE_WINDOW = 0,
    SCREEN_MODE_FULL = 1,
    SCREEN_MODE_MAXIMIZED = 2,
};

// How the player may resize the window (config slot SLOT_WINDOW_POLICY).
enum WindowPolicy : int32_t {
    WINDOW_POLICY_FREE = 0,
    WINDOW_POLICY_FIXED = 1,
    WINDOW_POLICY_NO_SHRINK = 2,
};

// Letterbox flag bits: bars at the sides, bars above and below.
constexpr int32_t LETTERBOX_SIDES = 1;
constexpr int32_t LETTERBOX_TOP_BOTTOM = 2;

// The screen mode itself is config.screen_mode: the registry gives it, start-up enters it.
struct ScreenModeState {
    double window_rate = 1.0;              // window size over game size, as last set or accepted
    int32_t standard_size_item_shown = 0;  // the window menu holds the standard-size item
    int32_t letterbox_flags = 0;           // LETTERBOX_ bits, kept with the offsets
};
extern ScreenModeState screen_modes;

// Window menu item names.
inline constexpr std::string_view MENU_EXIT = "\x8fI\x97\xb9";
inline constexpr std::string_view MENU_SAVE = "\x83Z\x81[\x83u";
inline constexpr std::string_view MENU_LOAD = "\x83\x8d\x81[\x83h";
inline constexpr std::string_view MENU_SETTINGS = "\x90\xdd\x92\xe8";
inline constexpr std::string_view MENU_TO_TITLE =
    "\x83^\x83\x43\x83g\x83\x8b\x82\xd6\x96\xdf\x82\xe9";
inline constexpr std::string_view MENU_QUIT_GAME = "\x83Q\x81[\x83\x80\x8fI\x97\xb9";
inline constexpr std::string_view MENU_END_RECOLLECTION = "\x89\xf1\x91z\x8fI\x97\xb9";
inline constexpr std::string_view MENU_STANDARD_SIZE = "\x95W\x8f\x80\x83T\x83\x43\x83Y";
inline constexpr std::string_view MENU_MAXIMIZE = "\x8d\xc5\x91\xe5\x89\xbb";
// Every item the window menu can hold.
inline constexpr std::string_view MENU_ITEM_NAMES[] = {
    MENU_EXIT,     MENU_QUIT_GAME,        MENU_SAVE,          MENU_LOAD,     MENU_SETTINGS,
    MENU_TO_TITLE, MENU_END_RECOLLECTION, MENU_STANDARD_SIZE, MENU_MAXIMIZE,
};

// Empties the window menu; in window mode with items 1 adds the game's items, greying
// saving and loading unless a story is being played.
void build_window_menu(int32_t items);

// Stores the screen mode in the per-game registry value CFG_SCR.
void store_screen_mode(int32_t mode);

// The stretch rate that fits a window of the game's height plus 64 rows into the desktop's
// work area: 1.0 when it fits or the work area cannot be read.
double work_area_window_rate();

// Stores the display refresh rate in S16.
void read_refresh_rate();

// n scaled from the screen's dots per inch to 96.
int32_t scale_for_dpi(int32_t n);

// The game size widened to the desktop's aspect when the two differ by 5 hundredths or more.
// Returns 1 when the width was widened, 2 when the height was, 0 when neither.
int32_t widen_to_desktop_aspect(int32_t game_width, int32_t game_height, int32_t desktop_width,
                                int32_t desktop_height, int32_t* width, int32_t* height);

// Switches to window (0), full screen (1) or maximised (2): 0 when the mode is in force, 1
// when the switch failed.
int32_t set_screen_mode(int32_t mode);

}  // namespace vesk
