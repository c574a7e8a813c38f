#include "screens/gallery_viewer.h"

namespace vesk {

// Filled in with the gallery viewer.
void leave_recollection() {}
void open_viewer(int32_t) {}
void close_viewer() {}

void draw_viewer() {}

// Filled in with the gallery viewer.
void rebuild_viewer_graphs() {}

// Filled in with the gallery viewer.
void viewer_on_click(int32_t) {}
void viewer_end_drag() {}
void viewer_on_mouse_move() {}
void viewer_on_wheel() {}

}  // namespace vesk
