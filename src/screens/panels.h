// The confirmation panel and the name entry: one modal panel that takes every click, hover
// and wheel event while it is open.
#pragma once

#include <cstdint>
#include <string_view>

#include "screens/screen_handlers.h"

namespace vesk {

extern const ScreenHandlerSet kConfirmationPanel;

enum PanelKind : int32_t {
    PANEL_NONE = 0,
    PANEL_NAME_ENTRY = 1,
    PANEL_EXIT = 2,
    PANEL_TITLE = 3,
    PANEL_OVERWRITE_SAVE = 4,
    PANEL_DELETE_SAVE = 5,
    PANEL_SAVED_NOTICE = 6,
    PANEL_LOAD = 7,
    PANEL_END_RECOLLECTION = 8,
    PANEL_OVERWRITE_COPY = 9,
    PANEL_CANNOT_SAVE = 10,
    // Older names kept for their callers.
    PANEL_SAVED = PANEL_SAVED_NOTICE,
    PANEL_END_REPLAY = PANEL_END_RECOLLECTION,
};

// Button pictures, each a soft image and its graph.
enum PanelButton : int {
    PANEL_OK = 0,
    PANEL_OK_LIT = 1,
    PANEL_YES = 2,
    PANEL_YES_LIT = 3,
    PANEL_NO = 4,
    PANEL_NO_LIT = 5,
    PANEL_BUTTON_COUNT = 6,
};

struct PanelState {
    int32_t panel_kind = PANEL_NONE;  // the open panel
    int32_t background = -1;          // soft image, -1 when the archives lack it
    int32_t background_graph = -1;
    int32_t panel = -1;
    int32_t panel_graph = -1;
    int32_t width = 0;  // of the panel picture
    int32_t height = 0;
    int32_t buttons[PANEL_BUTTON_COUNT] = {-1, -1, -1, -1, -1, -1};
    int32_t button_graphs[PANEL_BUTTON_COUNT] = {-1, -1, -1, -1, -1, -1};
    int32_t button_width = 0;  // every button has the size of the yes button
    int32_t button_height = 0;
    int32_t text_image = -1;
    int32_t text_graph = -1;
    int32_t x = 0;  // panel's top-left corner in game coordinates
    int32_t y = 0;
    int32_t yes_x = 0;
    int32_t yes_y = 0;
    int32_t no_x = 0;  // the OK button stands here too
    int32_t no_y = 0;
    int32_t hovered = 0;  // 0 none, 1 yes, 2 no or OK
    int32_t key_input = -1;
    int32_t fade_counter = 0;
};
extern PanelState panel_state;

// Opens the panel with its text ("\n" breaks lines); always succeeds (missing pictures
// draw nothing). The name entry edits command_state.name_entry_index.
void open_system_panel(std::string_view text, int32_t kind);
void close_system_panel();

void draw_system_panel();

// Makes the open panel's graphs again from its soft images.
void create_system_panel_graphs();

// The open panel's input: a press (button bits) and a mouse move.
void click_system_panel(int32_t flags);
void hover_system_panel();

// Sets names_changed and S6 by the four current names and writes the names from the
// edited one (command_state.name_entry_index) on to the registry (NAME1-NAME4).
void save_character_names();

}  // namespace vesk
