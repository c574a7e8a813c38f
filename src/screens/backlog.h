// The backlog list and the history rewind over the recorded message pages.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sjis.h"
#include "screens/screen_handlers.h"

namespace vesk {

extern const ScreenHandlerSet kBacklogScreen;
extern const ScreenHandlerSet kHistoryRewindScreen;

constexpr int32_t BACKLOG_VOICE_SLOTS = 20;  // rows that can show a voice icon
constexpr int32_t BACKLOG_VOICE_HIT_WIDTH = 300;
constexpr int32_t HISTORY_KEPT_SPRITES = 5;

// What the backlog list's hovered field holds besides 10 + r for the voice icon of row r.
enum BacklogHover : int32_t {
    BACKLOG_HOVER_NONE = 0,
    BACKLOG_HOVER_UP = 1,
    BACKLOG_HOVER_DOWN = 2,
    BACKLOG_HOVER_TRACK = 3,
    BACKLOG_HOVER_VOICE = 10,
};

// The backlog list: its pictures, the wrapped lines of every page and the scroll state.
struct BacklogScreen {
    int32_t base_image = -1;  // "sys_bl_base", owned
    int32_t base_graph = -1;
    int32_t text_image = -1;  // the rows, owned
    int32_t text_graph = -1;
    // Graphs of the message window's backlog pictures, in BacklogPicture order.
    int32_t button_graphs[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t up_width = 0, up_height = 0;
    int32_t bar_width = 0, bar_height = 0;
    int32_t thumb_width = 0, thumb_height = 0;
    int32_t visible_rows = 0;
    int32_t hovered = BACKLOG_HOVER_NONE;
    int32_t thumb_offset = 0;  // pixels below the top of the thumb travel
    int32_t dragging = 0;
    // Empty separators, ">" + name + "," + voices headers, and wrapped text lines.
    StringList lines;
    std::string voice_slots[BACKLOG_VOICE_SLOTS];  // voice of visible row r, "" none
};
extern BacklogScreen backlog_screen;

// The present scene as the history rewind found it, put back when it is left.
struct HistoryRewind {
    int32_t text_colour = 0;
    int32_t spr_source_line = 0;
    int32_t sprite_count = 0;
    std::string bg_name;
    std::string sprite_names[HISTORY_KEPT_SPRITES];
    std::string speaker_name;
    std::string face_name;
    int32_t zoom_mode = 0;  // S150, S151, S153, S154
    int32_t zoom = 0;
    int32_t zoom_centre_x = 0;
    int32_t zoom_centre_y = 0;
};
extern HistoryRewind history_rewind;

// Shared by both screens, 1 when either opens. The rewind shows entry (count - position);
// the list shows its lines scrolled up by position - 1.
extern int32_t backlog_position;

// Empties the current page's lines and every recorded page.
void clear_backlog();

void draw_backlog_screen();

// Makes the backlog screen's graphs again from its soft images.
void rebuild_backlog_graphs();
// Draws the visible rows into the text picture, fills the voice slots and places the thumb.
void render_backlog_lines();

// The backlog list's frame step: scrolls while an arrow is held.
void backlog_on_frame();
void close_backlog_screen();
void close_history_rewind();
// show_history_entry's argument.
enum HistoryShow : int32_t {
    HISTORY_SELECTED_ENTRY = 0,  // the scene of the selected entry
    HISTORY_KEPT_SCENE = 1,      // the scene kept when the rewind opened, put back
};
void show_history_entry(int32_t restore);

// Opening the backlog list and the history rewind, and their input (button bits for presses).
void open_backlog_screen();
void open_history_rewind();
void backlog_on_click(int32_t flags);
void backlog_on_wheel();
void backlog_end_drag();
void hit_test_backlog_screen();
void history_rewind_on_click(int32_t flags);
void history_rewind_on_wheel();

}  // namespace vesk
