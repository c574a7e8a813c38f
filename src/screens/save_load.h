// The save and load screen.
#pragma once

#include <cstdint>
#include <string>

#include "screens/screen_handlers.h"

namespace vesk {

extern const ScreenHandlerSet kSaveLoadScreen;

constexpr int32_t SAVE_SLOT_COUNT = 200;  // slot numbers 1-200

enum SaveScreenMode : int32_t {
    SAVE_MODE_NORMAL = 0,
    SAVE_MODE_DELETE = 1,       // pick the slot to delete
    SAVE_MODE_COPY_SOURCE = 2,  // pick the slot to copy
    SAVE_MODE_MOVE_SOURCE = 3,  // pick the slot to move
    SAVE_MODE_COPY_TARGET = 4,
    SAVE_MODE_MOVE_TARGET = 5,
};

// Screen pictures by role.
enum SaveScreenPicture : int32_t {
    SAVE_PICTURE_BASE = 0,
    SAVE_PICTURE_LIT = 1,
    SAVE_PICTURE_FRAME = 2,
    SAVE_PICTURE_FRAME_HOVER = 3,
    SAVE_PICTURE_HOVER = 4,
    SAVE_PICTURE_COUNT = 5,
};

struct SaveScreenState {
    int32_t is_save = 0;
    int32_t page = 0;  // current page from 0
    // 0 nothing, 1-20 page tab id - 1, 21-28 buttons, 100 + i slot position i of the page.
    int32_t hover_id = 0;
    int32_t mode = SAVE_MODE_NORMAL;
    int32_t source_slot = 0;  // copy or move source, 0 none
    // Kept while the program runs; remembered_save_page 0 means not read from the registry yet.
    int32_t remembered_save_page = 0;
    int32_t remembered_load_page = 0;
    int32_t latest_slot = 0;  // LATEST_SAVE, 0 none
    // 0 until first worked out (by the screen, or by a save before it ever opened).
    int32_t slots_per_page = 0;
    int32_t total_slots = 0;
    int32_t slot_used[SAVE_SLOT_COUNT] = {};  // entry n - 1 for slot n
    std::string slot_captions[SAVE_SLOT_COUNT];
    // Soft images and graphs; -1 when absent.
    int32_t panels[SAVE_SLOT_COUNT];  // by page position
    int32_t panel_graphs[SAVE_SLOT_COUNT];
    int32_t preview = -1;  // thumbnail-sized
    int32_t preview_graph = -1;
    int32_t latest_mark = -1;
    int32_t latest_mark_graph = -1;
    int32_t pictures[SAVE_PICTURE_COUNT] = {-1, -1, -1, -1, -1};
    int32_t picture_graphs[SAVE_PICTURE_COUNT] = {-1, -1, -1, -1, -1};

    SaveScreenState() {
        for (int32_t i = 0; i < SAVE_SLOT_COUNT; ++i)
            panels[i] = panel_graphs[i] = -1;
    }
};
extern SaveScreenState save_screen;

// open_save_load_screen, draw_save_load_screen, rebuild_save_screen_graphs and
// update_window_menu are declared in screens/screen_openers.h.

void close_save_load_screen();

// Carries out the save, load, delete or copy that the confirmation panel's yes confirmed.
void apply_save_confirmation();

// The save and load screen's input: a press (button bits) and a mouse move.
void click_save_load_screen(int32_t flags);
void hit_test_save_load_screen();

// Shows `page` (from 0): scans the slot files again and renders every panel of the page.
void refresh_save_page(int32_t page);
// Renders the caption and thumbnail of the slot at page position i into its panel.
void render_slot_panel(int32_t i);
// Loads the screen pictures for saving (1) or loading (0) as the archives hold them.
void load_save_screen_parts(int32_t is_save);
void free_save_screen_parts();
// Reads slot n's thumbnail into the preview: 1 when it was read, else 0. A missing slot
// file clears the preview; n = 0 leaves it.
int32_t load_slot_thumbnail(int32_t n);

}  // namespace vesk
