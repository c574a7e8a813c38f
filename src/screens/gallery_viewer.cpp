#include "screens/gallery_viewer.h"

namespace vesk {

// Filled in with the gallery viewer.
void leave_recollection() {}
void open_viewer(int32_t) {}
void close_viewer() {}

void draw_viewer() {}

// Filled in with the gallery viewer.
void rebuild_viewer_graphs() {}

}  // namespace vesk
