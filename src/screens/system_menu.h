// The screen that holds the input above the game mode, and the system menu drawn by the
// engine itself: a right-click popup, and a bar along the top edge in full-screen and
// maximised mode.
#pragma once

#include <cstdint>
#include <string>

#include "screens/screen_handlers.h"

namespace vesk {

extern const ScreenHandlerSet kSystemMenuScreen;

enum OverlayScreen : int32_t {
    OVERLAY_NONE = 0,
    OVERLAY_WINDOW_HIDDEN = 1,
    OVERLAY_BACKLOG = 2,
    OVERLAY_HISTORY_REWIND = 3,
    OVERLAY_SETTINGS = 4,
    OVERLAY_SAVE_LOAD = 5,
    OVERLAY_DICTIONARY = 6,
    OVERLAY_PANIC_PICTURE = 7,
};

enum SystemMenuKind : int32_t {
    SYSTEM_MENU_CLOSED = 0,
    SYSTEM_MENU_POPUP = 1,
    SYSTEM_MENU_BAR = 2,
};

constexpr int SYSTEM_MENU_ITEMS = 6;

struct ScreenState {
    int32_t overlay_screen = OVERLAY_NONE;
    int32_t system_menu_open = 0;  // SystemMenuKind
};
extern ScreenState screen_state;

// The one system menu; its kind is screen_state.system_menu_open.
struct SystemMenu {
    int32_t item_enabled[SYSTEM_MENU_ITEMS] = {1, 1, 1, 1, 1, 1};
    int32_t x = 0;  // popup's top-left corner in game coordinates
    int32_t y = 0;
    int32_t items = 0;    // popup rows: 6, or 4 without a quick-save page
    int32_t hovered = 0;  // 0 none, else item 1-6
    int32_t picture = -1;
    int32_t graph = -1;
    std::string bar_item2;  // "back to title", or "end replay" during a scene replay
};
extern SystemMenu system_menu;

// Opens the popup at the mouse or the bar; always succeeds.
void open_system_menu(int32_t kind);
// Frees the menu's picture and graph and closes it; no sound.
void close_system_menu();
void draw_system_menu();

// The system menu's input: a press (1 when it consumed it) and a mouse move, which also
// opens the bar.
int32_t click_system_menu(int32_t flags);
void hover_system_menu();

}  // namespace vesk
