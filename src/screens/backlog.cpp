#include "screens/backlog.h"

namespace vesk {

// Filled in with the backlog screen.
void clear_backlog() {}
void backlog_on_frame() {}
void close_backlog_screen() {}
void close_history_rewind() {}

void draw_backlog_screen() {}

// Filled in with the backlog screen.
void rebuild_backlog_graphs() {}

// Filled in with the backlog screen.
void open_backlog_screen() {}
void open_history_rewind() {}
void backlog_on_click(int32_t) {}
void backlog_on_wheel() {}
void backlog_end_drag() {}
void hit_test_backlog_screen() {}
void history_rewind_on_click(int32_t) {}
void history_rewind_on_wheel() {}

}  // namespace vesk
