// The backlog list and the history rewind over the recorded message pages.
#pragma once

#include <cstdint>

namespace vesk {

// Empties the current page's lines and every recorded page.
void clear_backlog();

void draw_backlog_screen();

// Makes the backlog screen's graphs again from its soft images.
void rebuild_backlog_graphs();

// The backlog list's frame step: scrolls while an arrow is held.
void backlog_on_frame();
void close_backlog_screen();
void close_history_rewind();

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
