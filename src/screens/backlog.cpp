#include "screens/backlog.h"

namespace vesk {

// Filled in with the backlog screen.
void clear_backlog() {}

void draw_backlog_screen() {}

}  // namespace vesk
