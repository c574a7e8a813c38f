// The per-frame screen renderer and what it plays out by itself: the movie, the quake, the
// background zoom, the message-window fade and the click-wait icon.
#pragma once

#include <cstdint>

namespace vesk {

struct RendererState {
    int32_t movie_graph = -1;  // the playing movie; -1 none
    int32_t panic_graph = -1;  // the full-screen picture of overlay screen 7
    // Offsets of the quake, computed at the start of every scene frame.
    int32_t quake_x = 0;
    int32_t quake_y = 0;
    int32_t click_wait_tick = 0;
    int32_t click_wait_cell = 0;
};
extern RendererState renderer;

// Draws one complete frame into the back buffer; the caller flips.
void draw_screen();
// Draws the scene objects of that layer (1-3) at their opacity.
void draw_scene_objects(int32_t layer);

// The slot drawn at step k of the SPR layout with `count` sprites under order word `order`.
int32_t sprite_draw_slot(int32_t count, int32_t order, int32_t k);

}  // namespace vesk
