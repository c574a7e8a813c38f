// Pixel operations on 32-bit soft images (bytes B, G, R, A): copies, alpha blends, fills and
// frames. Every composing of pictures in memory goes through these. A handle of -1 (or any
// handle that names no 32-bit image) makes an operation do nothing.
#pragma once

#include <cstdint>

namespace vesk {

// A new image without alpha of src's size holding a copy of its pixels; -1 when src is not
// a 32-bit image.
int32_t duplicate_image(int32_t src);

// Copies all of src onto dst with its top-left at (x, y), clipped to dst.
void blit_image(int32_t dst, int32_t x, int32_t y, int32_t src);
// Copies the rectangle (sx, sy, w, h) of src onto dst at (x, y), clipped to both images.
void blit_image_rect(int32_t dst, int32_t x, int32_t y, int32_t src, int32_t sx, int32_t sy,
                     int32_t w, int32_t h);

// Blends all of src onto dst at (x, y): per colour byte d = ((255 - a) x d + a x s) >> 8 with
// a the source's alpha; dst's alpha bytes stay. Only pixels inside dst are written.
void alpha_blend_image(int32_t dst, int32_t x, int32_t y, int32_t src);
// The same for the rectangle (sx, sy, w, h) of src, clipped to both images.
void alpha_blend_image_rect(int32_t dst, int32_t x, int32_t y, int32_t src, int32_t sx, int32_t sy,
                            int32_t w, int32_t h);
// The same as alpha_blend_image; 1 when either image's size cannot be read, else 0.
int32_t alpha_blend_image_clipped(int32_t dst, int32_t x, int32_t y, int32_t src);

// Sets every pixel of x1 <= x < x2, y1 <= y < y2 (corners put in order, clipped to dst) to
// colour 0xAARRGGBB.
void fill_image_rect(int32_t dst, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
// Sets the one-pixel outline of that rectangle to colour.
void draw_image_frame(int32_t dst, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);

// Deletes a soft image or graph the caller owns and marks its handle none (-1).
void free_image(int32_t& image);
void free_graph(int32_t& graph);
// Makes `graph` again from `image` (none when the image is none).
void remake_graph(int32_t& graph, int32_t image);

}  // namespace vesk
