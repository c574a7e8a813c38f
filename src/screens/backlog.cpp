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

}  // namespace vesk
