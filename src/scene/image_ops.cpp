#include "scene/image_ops.h"

#include <algorithm>
#include <bit>

#include "platform/graphs.h"
#include "platform/soft_image.h"

namespace vesk {

// Pixels are handled as whole little-endian words: bytes B, G, R, A are 0xAARRGGBB.
static_assert(std::endian::native == std::endian::little);

namespace {

// Pixel rows live in byte buffers; these views may alias them.
typedef uint32_t Pixel __attribute__((may_alias));

struct Image {
    uint8_t* pixels = nullptr;
    int64_t width = 0;
    int64_t height = 0;
};

// The image behind a handle when it is a 32-bit picture (with or without alpha).
bool image32(int32_t handle, Image& out) {
    const int format = dxlib_get_soft_image_format(handle);
    if (format != static_cast<int>(PixelFormat::bgra) &&
        format != static_cast<int>(PixelFormat::xrgb))
        return false;
    int w = 0, h = 0;
    dxlib_get_soft_image_size(handle, &w, &h);
    out = {dxlib_get_soft_image_pixels(handle), w, h};
    return true;
}

Pixel* pixel_at(const Image& img, int64_t x, int64_t y) {
    return reinterpret_cast<Pixel*>(img.pixels + (y * img.width + x) * 4);
}

// One pixel of the blend. Blue and red share one product: each field's sum is at most
// 255 x 255, so no carry crosses into the next field.
inline uint32_t blend_pixel(uint32_t d, uint32_t s) {
    const uint32_t a = s >> 24;
    const uint32_t na = 255 - a;
    const uint32_t rb = (((d & 0x00ff00ffu) * na + (s & 0x00ff00ffu) * a) >> 8) & 0x00ff00ffu;
    const uint32_t g = ((((d >> 8) & 0xffu) * na + ((s >> 8) & 0xffu) * a) >> 8) & 0xffu;
    return (d & 0xff000000u) | rb | (g << 8);
}

// The blend loop. Fixed-size blocks let the compiler vectorise without a remainder loop of
// its own; wider clones are picked at load time where the processor has them. The thread
// sanitizer's build keeps the plain form: the loader would pick a clone before the
// sanitizer's runtime is up, and die there.
constexpr int64_t kBlendBlock = 16;

#ifdef VESK_TSAN
#define VESK_CLONES
#else
#define VESK_CLONES __attribute__((target_clones("avx2", "sse4.1", "default")))
#endif

VESK_CLONES void blend_row(Pixel* __restrict d, const Pixel* __restrict s, int64_t n) {
    int64_t i = 0;
    for (; i + kBlendBlock <= n; i += kBlendBlock) {
        for (int64_t k = 0; k < kBlendBlock; ++k)
            d[i + k] = blend_pixel(d[i + k], s[i + k]);
    }
    for (; i < n; ++i)
        d[i] = blend_pixel(d[i], s[i]);
}

// Blending an image onto itself: pixel by pixel in reading order, so overlapping areas
// see the pixels already written.
void blend_row_in_place(Pixel* d, const Pixel* s, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        d[i] = blend_pixel(d[i], s[i]);
}

// Blends the rectangle (sx, sy, w, h) of src onto dst at (dx, dy), clipped to both.
void blend_area(int32_t dst, int64_t dx, int64_t dy, int32_t src, int64_t sx, int64_t sy, int64_t w,
                int64_t h) {
    Image d, s;
    if (!image32(dst, d) || !image32(src, s)) return;
    if (sx < 0) {
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    if (dx < 0) {
        w += dx;
        sx -= dx;
        dx = 0;
    }
    if (dy < 0) {
        h += dy;
        sy -= dy;
        dy = 0;
    }
    w = std::min({w, s.width - sx, d.width - dx});
    h = std::min({h, s.height - sy, d.height - dy});
    if (w <= 0 || h <= 0) return;
    for (int64_t j = 0; j < h; ++j) {
        Pixel* drow = pixel_at(d, dx, dy + j);
        const Pixel* srow = pixel_at(s, sx, sy + j);
        if (dst == src)
            blend_row_in_place(drow, srow, w);
        else
            blend_row(drow, srow, w);
    }
}

// Puts the corners in order (x1 <= x2, y1 <= y2).
void order_corners(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
}

void fill_span(const Image& img, int64_t x1, int64_t x2, int64_t y, uint32_t colour) {
    std::fill(pixel_at(img, x1, y), pixel_at(img, x2, y), colour);
}

}  // namespace

int32_t duplicate_image(int32_t src) {
    Image s;
    if (!image32(src, s)) return -1;
    const int32_t copy =
        dxlib_make_xrgb_soft_image(static_cast<int>(s.width), static_cast<int>(s.height));
    dxlib_blt_soft_image(0, 0, static_cast<int>(s.width), static_cast<int>(s.height), src, 0, 0,
                         copy);
    return copy;
}

void blit_image(int32_t dst, int32_t x, int32_t y, int32_t src) {
    Image s;
    if (!image32(src, s)) return;
    blit_image_rect(dst, x, y, src, 0, 0, static_cast<int32_t>(s.width),
                    static_cast<int32_t>(s.height));
}

void blit_image_rect(int32_t dst, int32_t x, int32_t y, int32_t src, int32_t sx, int32_t sy,
                     int32_t w, int32_t h) {
    Image d, s;
    if (!image32(dst, d) || !image32(src, s)) return;
    dxlib_blt_soft_image(sx, sy, w, h, src, x, y, dst);
}

void alpha_blend_image(int32_t dst, int32_t x, int32_t y, int32_t src) {
    Image s;
    if (!image32(src, s)) return;
    blend_area(dst, x, y, src, 0, 0, s.width, s.height);
}

void alpha_blend_image_rect(int32_t dst, int32_t x, int32_t y, int32_t src, int32_t sx, int32_t sy,
                            int32_t w, int32_t h) {
    blend_area(dst, x, y, src, sx, sy, w, h);
}

int32_t alpha_blend_image_clipped(int32_t dst, int32_t x, int32_t y, int32_t src) {
    int sw = 0, sh = 0;
    if (dxlib_get_soft_image_size(dst, nullptr, nullptr) != 0 ||
        dxlib_get_soft_image_size(src, &sw, &sh) != 0)
        return 1;
    blend_area(dst, x, y, src, 0, 0, sw, sh);
    return 0;
}

void fill_image_rect(int32_t dst, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    Image d;
    if (!image32(dst, d)) return;
    order_corners(x1, y1, x2, y2);
    const int64_t left = std::max<int64_t>(x1, 0);
    const int64_t top = std::max<int64_t>(y1, 0);
    const int64_t right = std::clamp<int64_t>(x2, 0, d.width);
    const int64_t bottom = std::clamp<int64_t>(y2, 0, d.height);
    if (left >= right) return;
    for (int64_t y = top; y < bottom; ++y)
        fill_span(d, left, right, y, colour);
}

void draw_image_frame(int32_t dst, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      uint32_t colour) {
    Image d;
    if (!image32(dst, d)) return;
    order_corners(x1, y1, x2, y2);
    const int64_t left = std::clamp<int64_t>(x1, 0, d.width);
    const int64_t top = std::clamp<int64_t>(y1, 0, d.height);
    const int64_t right = std::clamp<int64_t>(x2, 0, d.width);
    const int64_t bottom = std::clamp<int64_t>(y2, 0, d.height);
    if (left >= right || top >= bottom) return;
    fill_span(d, left, right, top, colour);
    fill_span(d, left, right, bottom - 1, colour);
    for (int64_t y = top + 1; y < bottom - 1; ++y) {
        *pixel_at(d, left, y) = colour;
        *pixel_at(d, right - 1, y) = colour;
    }
}

void free_image(int32_t& image) {
    if (image != -1) dxlib_delete_soft_image(image);
    image = -1;
}

void free_graph(int32_t& graph) {
    if (graph != -1) dxlib_delete_graph(graph);
    graph = -1;
}

void remake_graph(int32_t& graph, int32_t image) {
    free_graph(graph);
    if (image != -1) graph = dxlib_create_graph_from_soft_image(image);
}

}  // namespace vesk
