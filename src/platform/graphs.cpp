#include "platform/graphs.h"

#include <pixman.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/blend_rows.h"
#include "platform/soft_image.h"

namespace vesk {

DrawState draw_state;

namespace {

// Pixels are 32-bit words 0xAARRGGBB, which on this little-endian machine are the bytes
// B, G, R, A of the soft images and pixman's a8r8g8b8 / x8r8g8b8.
struct Graph {
    int width = 0;
    int height = 0;
    bool is_mask = false;
    bool opaque = true;                        // every alpha byte is 255
    std::vector<uint32_t> pixels;              // straight (not premultiplied) colours
    std::vector<uint8_t> mask;                 // blend graphs: grey levels
    std::vector<uint32_t> premul;              // premultiplied copy, made on first transparent draw
    pixman_image_t* straight_image = nullptr;  // x8r8g8b8 over pixels
    pixman_image_t* premul_image = nullptr;    // a8r8g8b8 over premul (or pixels if opaque)

    Graph() = default;
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;
    ~Graph() { drop_images(); }

    void drop_images() {
        if (straight_image) pixman_image_unref(straight_image);
        if (premul_image) pixman_image_unref(premul_image);
        straight_image = nullptr;
        premul_image = nullptr;
        premul.clear();
        premul.shrink_to_fit();
    }
};

struct GraphStore {
    std::unordered_map<int, std::unique_ptr<Graph>> graphs;
    int next_handle = 1;  // never reused
    std::vector<uint32_t> screen;
    int screen_width = 0;
    int screen_height = 0;
    pixman_image_t* screen_image = nullptr;
    std::vector<uint8_t> rule_scratch;  // a8 mask of one rule blend
};
GraphStore store;

Graph* find(int handle) {
    auto it = store.graphs.find(handle);
    return it == store.graphs.end() ? nullptr : it->second.get();
}

bool valid_size(int w, int h) {
    return w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide;
}

int add_graph(std::unique_ptr<Graph> g) {
    int handle = store.next_handle++;
    store.graphs.emplace(handle, std::move(g));
    return handle;
}

void compute_opaque(Graph& g) {
    g.opaque =
        std::all_of(g.pixels.begin(), g.pixels.end(), [](uint32_t p) { return (p >> 24) == 0xFF; });
}

// The graph's pixels changed: its views and premultiplied copy are made again on demand.
void pixels_changed(Graph& g) {
    g.drop_images();
    compute_opaque(g);
}

// A blend graph drawn as a picture shows its grey levels.
void ensure_pixels(Graph& g) {
    if (!g.pixels.empty()) return;
    g.pixels.resize(g.mask.size());
    for (size_t i = 0; i < g.mask.size(); ++i) {
        uint32_t v = g.mask[i];
        g.pixels[i] = 0xFF000000u | v << 16 | v << 8 | v;
    }
    g.opaque = true;
}

pixman_image_t* straight_image(Graph& g) {
    ensure_pixels(g);
    if (g.straight_image == nullptr)
        g.straight_image = pixman_image_create_bits(PIXMAN_x8r8g8b8, g.width, g.height,
                                                    g.pixels.data(), g.width * 4);
    return g.straight_image;
}

inline uint32_t mul255(uint32_t a, uint32_t b) {
    uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

pixman_image_t* premul_image(Graph& g) {
    ensure_pixels(g);
    if (g.premul_image) return g.premul_image;
    uint32_t* data = g.pixels.data();
    if (!g.opaque) {
        g.premul.resize(g.pixels.size());
        for (size_t i = 0; i < g.pixels.size(); ++i) {
            uint32_t p = g.pixels[i];
            uint32_t a = p >> 24;
            if (a == 0xFF) {
                g.premul[i] = p;
            } else if (a == 0) {
                g.premul[i] = 0;
            } else {
                g.premul[i] = a << 24 | mul255((p >> 16) & 0xFF, a) << 16 |
                              mul255((p >> 8) & 0xFF, a) << 8 | mul255(p & 0xFF, a);
            }
        }
        data = g.premul.data();
    }
    g.premul_image =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, g.width, g.height, data, g.width * 4);
    return g.premul_image;
}

// The opacity a draw uses now.
int current_opacity() {
    return draw_state.blend_mode == kBlendAlpha ? draw_state.opacity : 255;
}

// Source picture, operator and mask for drawing `g` at the current opacity.
struct DrawSetup {
    pixman_image_t* source = nullptr;
    pixman_op_t op = PIXMAN_OP_OVER;
    pixman_image_t* mask = nullptr;  // owned: unref after use
};

DrawSetup setup_draw(Graph& g, int trans, int opacity, bool force_over) {
    DrawSetup s;
    bool alpha = trans != 0 && !g.opaque;
    s.source = alpha ? premul_image(g) : straight_image(g);
    if (opacity < 255) {
        pixman_color_t c = {0, 0, 0, static_cast<uint16_t>(opacity * 257)};
        s.mask = pixman_image_create_solid_fill(&c);
    }
    s.op = (alpha || opacity < 255 || force_over) ? PIXMAN_OP_OVER : PIXMAN_OP_SRC;
    return s;
}

void finish_draw(DrawSetup& s) {
    if (s.mask) pixman_image_unref(s.mask);
}

// Clips a source rectangle of `g` drawn at (x, y) to the graph and the back buffer, in
// 64 bits so that far-off positions cannot overflow. False when nothing is left.
bool clip_draw(const Graph& g, int& x, int& y, int& sx, int& sy, int& w, int& h) {
    int64_t dx = x, dy = y, ox = sx, oy = sy, cw = w, ch = h;
    if (ox < 0) {
        cw += ox;
        dx -= ox;
        ox = 0;
    }
    if (oy < 0) {
        ch += oy;
        dy -= oy;
        oy = 0;
    }
    if (dx < 0) {
        cw += dx;
        ox -= dx;
        dx = 0;
    }
    if (dy < 0) {
        ch += dy;
        oy -= dy;
        dy = 0;
    }
    cw = std::min({cw, g.width - ox, store.screen_width - dx});
    ch = std::min({ch, g.height - oy, store.screen_height - dy});
    if (cw <= 0 || ch <= 0) return false;
    x = static_cast<int>(dx);
    y = static_cast<int>(dy);
    sx = static_cast<int>(ox);
    sy = static_cast<int>(oy);
    w = static_cast<int>(cw);
    h = static_cast<int>(ch);
    return true;
}

int draw_rect(int x, int y, int sx, int sy, int w, int h, int handle, int trans) {
    Graph* g = find(handle);
    if (g == nullptr) return -1;
    if (store.screen_image == nullptr) return 0;
    int opacity = current_opacity();
    if (opacity <= 0 || !clip_draw(*g, x, y, sx, sy, w, h)) return 0;
    if (trans != 0 && !g->opaque) {
        premul_image(*g);
        if (blend_premultiplied_rows(
                &store.screen[static_cast<size_t>(y) * store.screen_width + x], store.screen_width,
                &g->premul[static_cast<size_t>(sy) * g->width + sx], g->width, w, h, opacity))
            return 0;
    }
    DrawSetup s = setup_draw(*g, trans, opacity, false);
    pixman_image_composite32(s.op, s.source, s.mask, store.screen_image, sx, sy, 0, 0, x, y, w, h);
    finish_draw(s);
    return 0;
}

uint8_t grey_of(uint32_t p) {
    return static_cast<uint8_t>((((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3);
}

}  // namespace

// --- graphs ---

int dxlib_create_graph_from_soft_image(int soft_image) {
    int format = dxlib_get_soft_image_format(soft_image);
    if (format != static_cast<int>(PixelFormat::bgra) &&
        format != static_cast<int>(PixelFormat::xrgb))
        return -1;
    auto g = std::make_unique<Graph>();
    dxlib_get_soft_image_size(soft_image, &g->width, &g->height);
    const uint8_t* src = dxlib_get_soft_image_pixels(soft_image);
    g->pixels.resize(static_cast<size_t>(g->width) * g->height);
    std::memcpy(g->pixels.data(), src, g->pixels.size() * 4);
    if (format == static_cast<int>(PixelFormat::xrgb)) {
        for (uint32_t& p : g->pixels)
            p |= 0xFF000000u;
        g->opaque = true;
    } else {
        compute_opaque(*g);
    }
    return add_graph(std::move(g));
}

int dxlib_create_blend_graph_from_soft_image(int soft_image) {
    int format = dxlib_get_soft_image_format(soft_image);
    if (format < 0) return -1;
    auto g = std::make_unique<Graph>();
    g->is_mask = true;
    dxlib_get_soft_image_size(soft_image, &g->width, &g->height);
    const uint8_t* src = dxlib_get_soft_image_pixels(soft_image);
    size_t n = static_cast<size_t>(g->width) * g->height;
    if (format == static_cast<int>(PixelFormat::grey)) {
        g->mask.assign(src, src + n);
    } else {
        g->mask.resize(n);
        const uint32_t* px = reinterpret_cast<const uint32_t*>(src);
        for (size_t i = 0; i < n; ++i)
            g->mask[i] = grey_of(px[i]);
    }
    return add_graph(std::move(g));
}

int dxlib_make_graph(int width, int height) {
    if (!valid_size(width, height)) return -1;
    auto g = std::make_unique<Graph>();
    g->width = width;
    g->height = height;
    g->pixels.assign(static_cast<size_t>(width) * height, 0);
    g->opaque = false;
    return add_graph(std::move(g));
}

int dxlib_update_graph_from_soft_image(int graph, int soft_image) {
    Graph* g = find(graph);
    int format = dxlib_get_soft_image_format(soft_image);
    int w = 0, h = 0;
    dxlib_get_soft_image_size(soft_image, &w, &h);
    if (g == nullptr || g->is_mask || w != g->width || h != g->height ||
        (format != static_cast<int>(PixelFormat::bgra) &&
         format != static_cast<int>(PixelFormat::xrgb)))
        return -1;
    std::memcpy(g->pixels.data(), dxlib_get_soft_image_pixels(soft_image), g->pixels.size() * 4);
    if (format == static_cast<int>(PixelFormat::xrgb))
        for (uint32_t& p : g->pixels)
            p |= 0xFF000000u;
    pixels_changed(*g);
    return 0;
}

int dxlib_get_graph_size(int graph, int* width, int* height) {
    const Graph* g = find(graph);
    if (g == nullptr) return -1;
    if (width) *width = g->width;
    if (height) *height = g->height;
    return 0;
}

bool dxlib_is_graph(int graph) {
    return find(graph) != nullptr;
}

int dxlib_delete_graph(int graph) {
    return store.graphs.erase(graph) ? 0 : -1;
}

int dxlib_delete_all_graphs() {
    store.graphs.clear();
    return 0;
}

int dxlib_set_restore_graph_callback(void (*callback)()) {
    draw_state.restore_callback = callback;
    return 0;
}

// --- draw settings ---

int dxlib_set_draw_blend_mode(int mode, int opacity) {
    if (mode != kBlendNone && mode != kBlendAlpha) return -1;
    draw_state.blend_mode = mode;
    draw_state.opacity = std::clamp(opacity, 0, 255);
    return 0;
}

int dxlib_set_draw_mode(int mode) {
    if (mode != kDrawModeNearest && mode != kDrawModeBilinear) return -1;
    draw_state.draw_mode = mode;
    return 0;
}

int dxlib_set_draw_screen(int screen) {
    return screen == kDrawScreenBack ? 0 : -1;
}

// --- drawing ---

int dxlib_clear_draw_screen() {
    std::fill(store.screen.begin(), store.screen.end(), 0xFF000000u);
    return 0;
}

int dxlib_draw_graph(int x, int y, int graph, int trans) {
    const Graph* g = find(graph);
    if (g == nullptr) return -1;
    return draw_rect(x, y, 0, 0, g->width, g->height, graph, trans);
}

int dxlib_draw_rect_graph(int x, int y, int sx, int sy, int w, int h, int graph, int trans) {
    return draw_rect(x, y, sx, sy, w, h, graph, trans);
}

int dxlib_draw_extend_graph(int x1, int y1, int x2, int y2, int graph, int trans) {
    Graph* g = find(graph);
    if (g == nullptr) return -1;
    if (store.screen_image == nullptr) return 0;
    int64_t w = static_cast<int64_t>(x2) - x1, h = static_cast<int64_t>(y2) - y1;
    int opacity = current_opacity();
    if (w <= 0 || h <= 0 || opacity <= 0) return 0;
    // Rectangles millions of pixels across are beyond what the sampler's fixed point holds.
    constexpr int kFar = 1 << 24;
    if (w > kFar || h > kFar || x1 < -kFar || y1 < -kFar) return 0;
    if (w == g->width && h == g->height)
        return draw_rect(x1, y1, 0, 0, g->width, g->height, graph, trans);
    // Visible part of the destination rectangle.
    int cx1 = std::max(x1, 0), cy1 = std::max(y1, 0);
    int cx2 = std::min(x2, store.screen_width), cy2 = std::min(y2, store.screen_height);
    if (cx2 <= cx1 || cy2 <= cy1) return 0;

    DrawSetup s = setup_draw(*g, trans, opacity, true);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(static_cast<double>(g->width) / w),
                                pixman_double_to_fixed(static_cast<double>(g->height) / h));
    pixman_image_set_transform(s.source, &t);
    bool bilinear = draw_state.draw_mode == kDrawModeBilinear;
    pixman_image_set_filter(s.source, bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST,
                            nullptr, 0);
    // Edge pixels are stretched, not faded into nothing.
    pixman_image_set_repeat(s.source, PIXMAN_REPEAT_PAD);
    pixman_image_composite32(s.op, s.source, s.mask, store.screen_image, cx1 - x1, cy1 - y1, 0, 0,
                             cx1, cy1, cx2 - cx1, cy2 - cy1);
    pixman_image_set_transform(s.source, nullptr);
    pixman_image_set_filter(s.source, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(s.source, PIXMAN_REPEAT_NONE);
    finish_draw(s);
    return 0;
}

int dxlib_draw_blend_graph(int x, int y, int graph, int trans, int blend_graph, int border,
                           int range) {
    Graph* g = find(graph);
    Graph* m = find(blend_graph);
    if (g == nullptr || m == nullptr) return -1;
    if (store.screen_image == nullptr) return 0;
    int opacity = current_opacity();
    int sx = 0, sy = 0, w = g->width, h = g->height;
    if (opacity <= 0 || !clip_draw(*g, x, y, sx, sy, w, h)) return 0;

    // Level -> coverage: 0 up to the border, rising over range + 1 levels above it.
    uint8_t level_alpha[256];
    int steps = std::max(range, 0) + 1;
    for (int v = 0; v < 256; ++v) {
        int64_t t = static_cast<int64_t>(v) - border;
        int a = t <= 0 ? 0 : static_cast<int>(std::min<int64_t>(255, t * 255 / steps));
        level_alpha[v] = static_cast<uint8_t>(mul255(a, opacity));
    }
    std::vector<uint8_t> mask_levels;
    const uint8_t* levels = m->mask.data();
    if (!m->is_mask) {  // a picture graph used as a rule: its grey level
        mask_levels.resize(m->pixels.size());
        for (size_t i = 0; i < m->pixels.size(); ++i)
            mask_levels[i] = grey_of(m->pixels[i]);
        levels = mask_levels.data();
    }
    const int stride = (w + 3) & ~3;
    store.rule_scratch.assign(static_cast<size_t>(stride) * h, 0);
    for (int j = 0; j < h; ++j) {
        int my = sy + j;
        if (my >= m->height) break;
        uint8_t* out = &store.rule_scratch[static_cast<size_t>(j) * stride];
        const uint8_t* in = levels + static_cast<size_t>(my) * m->width;
        int n = std::min(w, m->width - sx);
        for (int i = 0; i < n; ++i)
            out[i] = level_alpha[in[sx + i]];
    }
    pixman_image_t* mask = pixman_image_create_bits(
        PIXMAN_a8, w, h, reinterpret_cast<uint32_t*>(store.rule_scratch.data()), stride);
    bool alpha = trans != 0 && !g->opaque;
    pixman_image_composite32(PIXMAN_OP_OVER, alpha ? premul_image(*g) : straight_image(*g), mask,
                             store.screen_image, sx, sy, 0, 0, x, y, w, h);
    pixman_image_unref(mask);
    return 0;
}

uint32_t dxlib_get_color(int r, int g, int b) {
    return static_cast<uint32_t>(std::clamp(r, 0, 255)) << 16 |
           static_cast<uint32_t>(std::clamp(g, 0, 255)) << 8 |
           static_cast<uint32_t>(std::clamp(b, 0, 255));
}

int dxlib_draw_box(int x1, int y1, int x2, int y2, uint32_t colour, int fill) {
    if (store.screen_image == nullptr) return 0;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Edges beyond the back buffer stay beyond it; this keeps the sums below in range.
    x1 = std::clamp(x1, -1, store.screen_width + 1);
    x2 = std::clamp(x2, -1, store.screen_width + 1);
    y1 = std::clamp(y1, -1, store.screen_height + 1);
    y2 = std::clamp(y2, -1, store.screen_height + 1);
    int opacity = current_opacity();
    if (x1 == x2 || y1 == y2 || opacity <= 0) return 0;
    pixman_box32_t boxes[4];
    int n = 0;
    if (fill) {
        boxes[n++] = {x1, y1, x2, y2};
    } else {
        boxes[n++] = {x1, y1, x2, y1 + 1};
        if (y2 - 1 > y1) boxes[n++] = {x1, y2 - 1, x2, y2};
        if (y2 - y1 > 2) {
            boxes[n++] = {x1, y1 + 1, x1 + 1, y2 - 1};
            if (x2 - 1 > x1) boxes[n++] = {x2 - 1, y1 + 1, x2, y2 - 1};
        }
    }
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        pixman_box32_t b = boxes[i];
        b.x1 = std::max(b.x1, 0);
        b.y1 = std::max(b.y1, 0);
        b.x2 = std::min(b.x2, store.screen_width);
        b.y2 = std::min(b.y2, store.screen_height);
        if (b.x1 < b.x2 && b.y1 < b.y2) boxes[kept++] = b;
    }
    if (kept == 0) return 0;
    auto channel = [&](int shift) {
        return static_cast<uint16_t>(mul255((colour >> shift) & 0xFF, opacity) * 257);
    };
    pixman_color_t c = {channel(16), channel(8), channel(0), static_cast<uint16_t>(opacity * 257)};
    pixman_image_fill_boxes(opacity == 255 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, store.screen_image, &c,
                            kept, boxes);
    return 0;
}

int dxlib_get_draw_screen_graph(int x1, int y1, int x2, int y2, int graph) {
    Graph* g = find(graph);
    if (g == nullptr || g->is_mask) return -1;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    // The far edge in 64 bits: a corner near the largest int must not overflow.
    x2 = static_cast<int>(std::min<int64_t>({x2, store.screen_width, int64_t{x1} + g->width}));
    y2 = static_cast<int>(std::min<int64_t>({y2, store.screen_height, int64_t{y1} + g->height}));
    if (x2 <= x1 || y2 <= y1) return -1;
    for (int y = y1; y < y2; ++y) {
        const uint32_t* src = &store.screen[static_cast<size_t>(y) * store.screen_width + x1];
        uint32_t* dst = &g->pixels[static_cast<size_t>(y - y1) * g->width];
        for (int x = 0; x < x2 - x1; ++x)
            dst[x] = src[x] | 0xFF000000u;
    }
    pixels_changed(*g);
    return 0;
}

// --- the back buffer ---

int dxlib_get_draw_screen_size(int* width, int* height) {
    if (width) *width = store.screen_width;
    if (height) *height = store.screen_height;
    return 0;
}

const uint8_t* draw_screen_pixels() {
    return reinterpret_cast<const uint8_t*>(store.screen.data());
}

bool resize_draw_screen(int width, int height) {
    if (!valid_size(width, height)) return false;
    if (store.screen_image) pixman_image_unref(store.screen_image);
    store.screen.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    store.screen_width = width;
    store.screen_height = height;
    store.screen_image =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, store.screen.data(), width * 4);
    return true;
}

void release_draw_screen() {
    if (store.screen_image) pixman_image_unref(store.screen_image);
    store.screen_image = nullptr;
    store.screen.clear();
    store.screen.shrink_to_fit();
    store.screen_width = store.screen_height = 0;
    store.graphs.clear();
}

void signal_graphics_restored() {
    if (draw_state.restore_callback) draw_state.restore_callback();
}

int dxlib_save_draw_screen_png(std::string_view os_path) {
    if (store.screen_image == nullptr) return -1;
    std::string path(os_path);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(static_cast<size_t>(store.screen_width) * 3);
    volatile bool ok = false;  // survives a longjmp out of libpng
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, store.screen_width, store.screen_height, 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < store.screen_height; ++y) {
            const uint32_t* src = &store.screen[static_cast<size_t>(y) * store.screen_width];
            for (int x = 0; x < store.screen_width; ++x) {
                row[x * 3] = static_cast<uint8_t>(src[x] >> 16);
                row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
                row[x * 3 + 2] = static_cast<uint8_t>(src[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    bool closed = std::fclose(f) == 0;
    return ok && closed ? 0 : -1;
}

}  // namespace vesk
