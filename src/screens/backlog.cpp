#include "screens/backlog.h"

namespace vesk {

// Filled in with the backlog screen.
void clear_backlog() {}

void draw_backlog_screen() {}

// Filled in with the backlog screen.
void rebuild_backlog_graphs() {}

}  // namespace vesk
