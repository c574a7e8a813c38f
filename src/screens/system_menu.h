// The screen that holds the input above the game mode, and the system menu drawn by the
// engine itself.
#pragma once

#include <cstdint>

namespace vesk {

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

struct ScreenState {
    int32_t overlay_screen = OVERLAY_NONE;
    int32_t system_menu_open = 0;
};
extern ScreenState screen_state;

void draw_system_menu();

// The system menu's input: a press (1 when it consumed it) and a mouse move, which also
// opens the bar.
int32_t click_system_menu(int32_t flags);
void hover_system_menu();

}  // namespace vesk
