// The confirmation panel and the name entry.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

enum PanelKind : int32_t {
    PANEL_NONE = 0,
    PANEL_NAME_ENTRY = 1,
    PANEL_EXIT = 2,
    PANEL_TITLE = 3,
    PANEL_OVERWRITE_SAVE = 4,
    PANEL_DELETE_SAVE = 5,
    PANEL_SAVED = 6,
    PANEL_LOAD = 7,
    PANEL_END_REPLAY = 8,
    PANEL_OVERWRITE_COPY = 9,
    PANEL_CANNOT_SAVE = 10,
};

// Opens the panel with its text ("\n" breaks lines).
void open_system_panel(std::string_view text, int32_t kind);

struct PanelState {
    int32_t panel_kind = PANEL_NONE;  // the open panel
};
extern PanelState panel_state;

void draw_system_panel();

// Makes the open panel's graphs again from its soft images.
void create_system_panel_graphs();

// The open panel's input: a press (button bits) and a mouse move.
void click_system_panel(int32_t flags);
void hover_system_panel();

}  // namespace vesk
