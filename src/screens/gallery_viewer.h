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

// The viewer's input: a press (button bits), a release, a mouse move and the wheel.
void viewer_on_click(int32_t flags);
void viewer_end_drag();
void viewer_on_mouse_move();
void viewer_on_wheel();

}  // namespace vesk
