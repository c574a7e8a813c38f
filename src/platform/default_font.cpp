/*
 * Draws short texts in the default font. make_string_image rasterises the text's coverage, widens
 * it by one pixel into an edge and blends text over edge into a soft image. dxlib_draw_string
 * turns that image into a graph, draws it and deletes both. The size in default_font is read on
 * every call, so a change applies to the next measure or draw.
 */
#include "platform/default_font.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/fonts.h"
#include "platform/graphs.h"
#include "platform/soft_image.h"

namespace vesk {

DefaultFontState default_font;

namespace {

constexpr int kEdge = 1;

int current_font() {
    return open_font(kMsGothic, -default_font.size, false);
}

}  // namespace

int dxlib_set_font_size(int size) {
    // Below 1 gives 16 and anything above 1024 gives 1024: 0 becomes 16, and 5000 becomes 1024.
    default_font.size = size < 1 ? kDefaultFontSize : std::min(size, 1024);
    return 0;
}

int dxlib_get_font_size() {
    return default_font.size;
}

int dxlib_get_draw_string_width(std::string_view text) {
    return font_text_width(current_font(), text);
}

int make_string_image(std::string_view text, uint32_t colour, uint32_t edge_colour, int* origin_x,
                      int* origin_y) {
    int font = current_font();
    if (font < 0 || text.empty()) return -1;
    // Room for glyphs that reach past their advance, and for the edge.
    const int slack = default_font.size / 4 + kEdge;
    *origin_x = slack;
    *origin_y = kEdge;
    // At size 16 the slack is 16 / 4 + 1 = 5, so the image is the text width plus 10 pixels wide
    // and the origin is (5, 1); both sides are capped at kMaxImageSide.
    const int w = std::min(font_text_width(font, text) + 2 * slack, kMaxImageSide);
    const int h = std::min(font_ascent(font) + font_descent(font) + 2 * kEdge, kMaxImageSide);
    if (w < 1 || h < 1) return -1;
    std::vector<uint8_t> text_cover(static_cast<size_t>(w) * h, 0);
    font_text_coverage(font, text, text_cover.data(), w, h, w, slack, kEdge);

    int image = dxlib_make_soft_image(w, h);
    if (image < 0) return -1;
    uint8_t* out = dxlib_get_soft_image_pixels(image);
    const int pitch = dxlib_get_soft_image_pitch(image);
    // Byte k of a colour, low byte first, so 0xRRGGBB lands in bytes 0..2 as blue, green, red.
    auto channel = [](uint32_t c, int k) { return static_cast<int>(c >> (8 * k) & 0xFF); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The edge is the text's coverage widened by one pixel every way.
            int edge = 0;
            for (int dy = -kEdge; dy <= kEdge; ++dy)
                for (int dx = -kEdge; dx <= kEdge; ++dx) {
                    int sx = x + dx, sy = y + dy;
                    if (sx >= 0 && sy >= 0 && sx < w && sy < h)
                        edge = std::max<int>(edge, text_cover[static_cast<size_t>(sy) * w + sx]);
                }
            const int t = text_cover[static_cast<size_t>(y) * w + x];
            // Text over edge, straight alpha.
            const int e = edge * (255 - t) / 255;
            // The edge shows only where the text leaves room. For example, t = 128 over edge 255
            // gives e = 127 and alpha 255, and each channel is (text·128 + edge·127) / 255. Where
            // both are 0 the pixel stays fully clear.
            const int a = t + e;
            uint8_t* p = out + static_cast<ptrdiff_t>(y) * pitch + x * 4;
            for (int k = 0; k < 3; ++k)
                p[k] = a ? static_cast<uint8_t>(
                               (channel(colour, k) * t + channel(edge_colour, k) * e) / a)
                         : 0;
            p[3] = static_cast<uint8_t>(a);
        }
    return image;
}

int dxlib_draw_string(int x, int y, std::string_view text, uint32_t colour, uint32_t edge_colour) {
    int ox = 0, oy = 0;
    int image = make_string_image(text, colour, edge_colour, &ox, &oy);
    // No image means an empty text or no font; that draws nothing and still counts as success.
    if (image < 0) return 0;
    int graph = dxlib_create_graph_from_soft_image(image);
    dxlib_delete_soft_image(image);
    if (graph < 0) return -1;
    int result = dxlib_draw_graph(x - ox, y - oy, graph, 1);
    dxlib_delete_graph(graph);
    return result < 0 ? -1 : 0;
}

}  // namespace vesk
