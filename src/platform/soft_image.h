// Soft images: pictures in memory where all composing happens. 32-bit images hold bytes
// B, G, R, A per pixel (pitch = width x 4); XRGB images have the same layout with the alpha
// byte unused; grey masks hold one byte per pixel (pitch = width). Handles are never
// reused; every call on a handle that is -1, deleted or never made fails with -1 (or
// nullptr) and touches nothing.
#pragma once

#include <cstdint>

namespace vesk {

enum class PixelFormat : int { bgra = 0, xrgb = 1, grey = 2 };

constexpr int kMaxImageSide = 16384;

// New images are cleared to zero. -1 for a side below 1 or above kMaxImageSide.
int dxlib_make_soft_image(int width, int height);
int dxlib_make_xrgb_soft_image(int width, int height);
int dxlib_make_grey_soft_image(int width, int height);
int dxlib_delete_soft_image(int handle);
// Deletes every soft image (used at shutdown and by tests).
void dxlib_delete_all_soft_images();

int dxlib_get_soft_image_size(int handle, int* width, int* height);
uint8_t* dxlib_get_soft_image_pixels(int handle);
// Bytes per row; -1 for an invalid handle.
int dxlib_get_soft_image_pitch(int handle);
// -1 for an invalid handle, else the PixelFormat value.
int dxlib_get_soft_image_format(int handle);
// Whether the handle names a live soft image.
bool dxlib_is_soft_image(int handle);

// Fills every pixel; a grey mask takes the red value.
int dxlib_fill_soft_image(int handle, int r, int g, int b, int a);
// Copies a w x h rectangle from (sx, sy) of `src` to (dx, dy) of `dst`, clipped to both
// images. Both must have the same bytes per pixel.
int dxlib_blt_soft_image(int sx, int sy, int w, int h, int src, int dx, int dy, int dst);

}  // namespace vesk
