// The handlers of every system screen, one row a screen kept beside that screen's code, and
// the table that picks the rows the state selects. Input, the frame step, the renderer, the
// graph rebuild, the snapshot and the reset to the adventure mode walk them in one order: the
// confirmation panel, the open overlay screen, then the game mode's screen; the system menu
// takes presses before all of them (in the modes that offer it) and is drawn over everything.
// A screen lacks the handlers it does not need.
#pragma once

#include <cstdint>

namespace vesk {

enum ScreenFlags : int32_t {
    SCREEN_FLAGS_NONE = 0,
    // Overlay: the game mode beneath keeps its frame step and the wheel; only presses are
    // taken (the full-screen picture).
    SCREEN_GAME_RUNS_BENEATH = 1,
    // Nothing else is drawn in the frame, under it or over it.
    SCREEN_DRAWN_ALONE = 2,
    // Game mode: drawn over the scene and its message window.
    SCREEN_OVER_SCENE = 4,
    // Overlay: the scene beneath is drawn without its message window and what lies on it.
    SCREEN_HIDES_WINDOW = 8,
    // Overlay: shows itself in the scene's own layers; over the scene nothing more is drawn.
    SCREEN_SHOWN_IN_SCENE = 16,
    // Game mode: a press goes to the system menu first, and a mouse move opens it.
    SCREEN_OFFERS_SYSTEM_MENU = 32,
    // Game mode: the wheel goes to it before any overlay screen, with or without a story.
    SCREEN_TAKES_WHEEL_FIRST = 64,
};

// Opening is not in the row: each screen opens with its own arguments, called by name.
struct ScreenHandlerSet {
    // Frame step work. An overlay without one holds the step (unless the game runs beneath).
    void (*frame)() = nullptr;
    // A press (bit 0 left, bit 1 right = back); true when it consumed the press.
    bool (*click)(int32_t flags) = nullptr;
    // A release: an overlay's takes it; the game mode's leaves it to the rest of the poll.
    // An overlay without one lets the game mode's run.
    void (*release)() = nullptr;
    // A mouse move, or every 8th frame. An overlay without one lets the game mode's run.
    void (*hover)() = nullptr;
    // The wheel; true when consumed. An overlay without one holds it, not consumed (unless
    // the game runs beneath).
    bool (*wheel)() = nullptr;
    // Draws the screen in place of the scene (over the scene's message window for a screen
    // drawn over the scene).
    void (*draw)() = nullptr;
    // What a reset to the adventure mode calls for the open overlay screen and the game mode;
    // a screen without one stays open (as the panel and the menu do).
    void (*close)() = nullptr;
    // Makes the screen's graphs again from the soft images it keeps.
    void (*create_graphs)() = nullptr;
    // Composes the save thumbnail's picture in place of the scene (over the scene's message
    // window for a screen drawn over the scene).
    void (*compose_snapshot)() = nullptr;
    int32_t flags = SCREEN_FLAGS_NONE;
};

// A handler that takes every event it is given.
template <void (*handler)(int32_t)>
bool takes(int32_t flags) {
    handler(flags);
    return true;
}
template <void (*handler)()>
bool takes() {
    handler();
    return true;
}

// The rows the state selects; null when nothing is open or the mode has no screen.
const ScreenHandlerSet* overlay_screen_handlers();
const ScreenHandlerSet* game_mode_handlers();

inline bool has_flag(const ScreenHandlerSet* row, int32_t flag) {
    return row != nullptr && (row->flags & flag) != 0;
}

}  // namespace vesk
