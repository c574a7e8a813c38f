// Graphs and drawing. A graph is an independent copy of a picture made for drawing; all
// drawing goes into the back buffer (the draw screen) through a software compositor, which
// runs the same with a window and headless, so tests see the pixels a player sees.
// Handles are never reused. Every draw on a handle that is -1, deleted or never made fails
// with -1 and draws nothing; any other draw succeeds, also when nothing of it is visible.
// Drawing is clipped to the back buffer only.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

// Blend modes of dxlib_set_draw_blend_mode.
constexpr int kBlendNone = 0;   // draws at full opacity
constexpr int kBlendAlpha = 1;  // draws at the opacity given with the mode

// Sampling of stretched draws (dxlib_set_draw_mode).
constexpr int kDrawModeNearest = 0;
constexpr int kDrawModeBilinear = 1;

// The draw screen that names the back buffer.
constexpr int kDrawScreenBack = -2;

// Drawing settings that stay until set again.
struct DrawState {
    int blend_mode = kBlendNone;
    int opacity = 255;  // 0-255, used by kBlendAlpha
    int draw_mode = kDrawModeNearest;
    void (*restore_callback)() = nullptr;
};
extern DrawState draw_state;

// --- graphs ---

// A graph holding an independent copy of a 32-bit or XRGB soft image (an XRGB image makes
// an opaque graph). -1 for an invalid soft image or a grey mask.
int dxlib_create_graph_from_soft_image(int soft_image);
// A blend (rule) graph from a grey mask or a 32-bit image (its grey level); used only by
// dxlib_draw_blend_graph. -1 for an invalid soft image.
int dxlib_create_blend_graph_from_soft_image(int soft_image);
// A blank graph (transparent black) of w x h; -1 for a side below 1 or above 16384.
int dxlib_make_graph(int width, int height);
// Replaces a graph's pixels by a soft image of the same size (movie frames). 0 or -1.
int dxlib_update_graph_from_soft_image(int graph, int soft_image);
int dxlib_get_graph_size(int graph, int* width, int* height);
bool dxlib_is_graph(int graph);
// 0, or -1 when the handle names no graph (nothing happens then).
int dxlib_delete_graph(int graph);
// Voids every graph and blend graph.
int dxlib_delete_all_graphs();
// The function called after the display device was lost and drawing works again; null
// removes it.
int dxlib_set_restore_graph_callback(void (*callback)());

// --- draw settings ---

// mode kBlendNone or kBlendAlpha; the opacity is clamped to 0-255 and stays until set
// again. -1 (nothing changes) for another mode.
int dxlib_set_draw_blend_mode(int mode, int opacity);
// kDrawModeNearest or kDrawModeBilinear for stretched draws; -1 for another value.
int dxlib_set_draw_mode(int mode);
// Only the back buffer (kDrawScreenBack) can be drawn to; -1 for anything else.
int dxlib_set_draw_screen(int screen);

// --- drawing into the back buffer ---
// `trans` 1 honours the graph's alpha (alpha x opacity), 0 draws it opaque (opacity alone).

// Fills the back buffer with black.
int dxlib_clear_draw_screen();
// The whole graph with its top-left at (x, y).
int dxlib_draw_graph(int x, int y, int graph, int trans);
// The rectangle (sx, sy, w, h) of the graph, clipped to it, at (x, y).
int dxlib_draw_rect_graph(int x, int y, int sx, int sy, int w, int h, int graph, int trans);
// The graph stretched into x1 <= x < x2, y1 <= y < y2 with the draw mode's sampling; a
// reversed or empty rectangle draws nothing.
int dxlib_draw_extend_graph(int x1, int y1, int x2, int y2, int graph, int trans);
// The graph at (x, y) through a blend graph (same origin): a pixel shows where the mask
// lies above `border` (0-255), fading in over range + 1 mask levels (range 1 is a hard
// edge). Outside the mask nothing is drawn.
int dxlib_draw_blend_graph(int x, int y, int graph, int trans, int blend_graph, int border,
                           int range);
// A box over x1 <= x < x2, y1 <= y < y2 (corners put in order), filled or a one-pixel
// outline; colour 0xRRGGBB at the current opacity.
int dxlib_draw_box(int x1, int y1, int x2, int y2, uint32_t colour, int fill);
// 0xRRGGBB for dxlib_draw_box.
uint32_t dxlib_get_color(int r, int g, int b);

// Copies the back-buffer rectangle x1 <= x < x2, y1 <= y < y2 into the graph's top-left
// (clipped to both); the back buffer keeps the last drawn frame across the flip, so this
// captures what was last shown. -1 for an invalid graph or an empty rectangle.
int dxlib_get_draw_screen_graph(int x1, int y1, int x2, int y2, int graph);

// --- the back buffer itself (platform and tools) ---

// Size of the back buffer; 0 x 0 before the kit starts.
int dxlib_get_draw_screen_size(int* width, int* height);
// Pixels of the back buffer: bytes B, G, R, x (the fourth byte is unused), pitch width x 4.
// Draws are carried out when the back buffer is read (here, by a capture or a PNG) or
// flipped; a frame that draws what is already there changes no pixel. The pointer holds
// until the next flip or message pump, which may move the back buffer.
const uint8_t* draw_screen_pixels();
// A rectangle of the back buffer.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};
// At most this many rectangles hold the change of one flip.
constexpr int kMaxScreenChanges = 8;
// Fills `rects` with the rectangles (apart from each other, at most kMaxScreenChanges) that
// hold every change of the back buffer since the last call and returns their count, 0 when
// nothing changed. The kit presents only them.
int take_screen_changes(ScreenRect* rects);
// Writes the back buffer as an RGB PNG file (operating-system path). 0 or -1.
int dxlib_save_draw_screen_png(std::string_view os_path);

// Makes a back buffer of w x h cleared to black; used by the kit when the graph mode is set.
// False for a bad size (the old back buffer stays).
bool resize_draw_screen(int width, int height);
// Moves the back buffer, its pixels with it, into `pixels` (as many, pitch width x 4), which
// the caller keeps alive until it moves it again; nullptr moves it back into memory of its
// own. The kit lends it the window surface, so that draws land on what the window shows.
// A new size moves it back into its own memory.
void move_draw_screen(uint32_t* pixels);
// Frees the back buffer and every graph (kit end, tests).
void release_draw_screen();
// Tells the program that the display device was lost and has come back: calls the restore
// callback. Graphs live in memory and survive; the engine still rebuilds its own.
void signal_graphics_restored();

}  // namespace vesk
