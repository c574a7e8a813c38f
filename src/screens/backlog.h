// The backlog list and the history rewind over the recorded message pages.
#pragma once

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

}  // namespace vesk
