// The gallery viewer and its scene recollection.
#pragma once

#include <cstdint>

namespace vesk {

// Ends a scene recollection and puts the viewer back over the story that opened it.
void leave_recollection();

// Closes the viewer and frees its pictures.
void close_viewer();

// Opens the viewer on a view of `_view`.
void open_viewer(int32_t view);

void draw_viewer();

// Makes the viewer's graphs again from its soft images.
void rebuild_viewer_graphs();

}  // namespace vesk
