#include "platform/graphs.h"

#include <pixman.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/blend_rows.h"
#include "platform/png_image.h"
#include "platform/soft_image.h"

namespace vesk {

DrawState draw_state;

namespace {

// Pixels are 32-bit words 0xAARRGGBB, which on this little-endian machine are the bytes
// B, G, R, A of the soft images and pixman's a8r8g8b8 / x8r8g8b8.
struct Graph {
    uint64_t version = 0;  // new for every picture a handle holds: drawn frames compare it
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

using GraphPtr = std::shared_ptr<Graph>;

// A rectangle x1 <= x < x2, y1 <= y < y2 of the back buffer.
struct Box {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool empty() const { return x2 <= x1 || y2 <= y1; }
    bool contains(const Box& b) const {
        return b.x1 >= x1 && b.y1 >= y1 && b.x2 <= x2 && b.y2 <= y2;
    }
    friend bool operator==(const Box&, const Box&) = default;
};

Box intersect(const Box& a, const Box& b) {
    return {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}

Box unite(const Box& a, const Box& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

enum class OpKind : int32_t { clear, rect, extend, rule, box };

// Everything that decides what one draw puts into the back buffer; two draws with equal
// keys put the same pixels into the same place.
struct OpKey {
    OpKind kind = OpKind::clear;
    int32_t x = 0, y = 0;    // rect, rule: clipped destination; extend, box: x1, y1
    int32_t sx = 0, sy = 0;  // rect, rule: source position; extend, box: x2, y2
    int32_t w = 0, h = 0;    // rect, rule: clipped size
    int32_t trans = 0, opacity = 255;
    int32_t filter = 0;  // extend: draw mode; rule: border; box: fill
    int32_t range = 0;   // rule
    uint32_t colour = 0;
    uint64_t graph_version = 0, mask_version = 0;
    friend bool operator==(const OpKey&, const OpKey&) = default;
};

// A draw waiting for the back buffer, or one that made the picture on it.
struct DrawOp {
    OpKey key;
    Box bounds;            // the back-buffer pixels it may change
    bool covers = false;   // it replaces every pixel of its bounds
    GraphPtr graph, mask;  // kept alive until the draw is carried out
};

// Memory on whole cache lines, so that a large blend can stream its rows into it.
template <typename T>
struct LineAligned {
    using value_type = T;
    LineAligned() = default;
    template <typename U>
    LineAligned(const LineAligned<U>&) {}
    T* allocate(size_t n) {
        return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{64}));
    }
    void deallocate(T* p, size_t) { ::operator delete (p, std::align_val_t{64}); }
    bool operator==(const LineAligned&) const = default;
};

struct GraphStore {
    std::unordered_map<int, GraphPtr> graphs;
    int next_handle = 1;  // never reused
    // The back buffer's pixels: those of `own_screen`, or memory lent by the kit (the window
    // surface) while it shows them as they are.
    uint32_t* screen = nullptr;
    std::vector<uint32_t, LineAligned<uint32_t>> own_screen;
    int screen_width = 0;
    int screen_height = 0;
    pixman_image_t* screen_image = nullptr;
    std::vector<uint8_t> rule_scratch;  // a8 mask of one rule blend
    uint64_t next_version = 1;
    // Draws are recorded and carried out when the back buffer is read or flipped. `pending`
    // are the draws since then; `shown` the draws whose result the back buffer holds (their
    // pictures let go), `shown_known` false when that is not known.
    std::vector<DrawOp> pending;
    bool pending_from_black = false;  // pending begins with a draw that covers the screen
    std::vector<DrawOp> shown;
    bool shown_known = false;
    std::vector<Box> damage;  // changed since the last take_screen_change
    // The scene under the last large blend composed (a transition's fade or wipe): the draws
    // `under_keys` inside `under_box`, kept so that a frame in which only that blend changes
    // blends over it again instead of drawing the whole scene anew.
    std::vector<uint32_t> under;
    pixman_image_t* under_image = nullptr;
    std::vector<OpKey> under_keys;
    Box under_box;
};
GraphStore store;

// Where draws are carried out: the back buffer, or the kept scene of the same size.
struct Target {
    uint32_t* pixels = nullptr;
    pixman_image_t* image = nullptr;
};

Target screen_target() {
    return {store.screen, store.screen_image};
}

Target under_target() {
    if (store.under.size() != store.own_screen.size()) {
        if (store.under_image) pixman_image_unref(store.under_image);
        store.under.resize(store.own_screen.size());
        store.under_image =
            pixman_image_create_bits(PIXMAN_x8r8g8b8, store.screen_width, store.screen_height,
                                     store.under.data(), store.screen_width * 4);
    }
    return {store.under.data(), store.under_image};
}

void drop_under() {
    if (store.under_image) pixman_image_unref(store.under_image);
    store.under_image = nullptr;
    store.under.clear();
    store.under.shrink_to_fit();
    store.under_keys.clear();
    store.under_box = {};
}

Graph* find(int handle) {
    auto it = store.graphs.find(handle);
    return it == store.graphs.end() ? nullptr : it->second.get();
}

GraphPtr find_shared(int handle) {
    auto it = store.graphs.find(handle);
    return it == store.graphs.end() ? nullptr : it->second;
}

uint64_t new_version() {
    return store.next_version++;
}

// The graph for a change of its pixels: a picture still waiting to be drawn is left as it is
// and the handle gets a copy. Its version changes either way.
Graph& writable(int handle) {
    GraphPtr& g = store.graphs[handle];
    if (g.use_count() > 1) {
        auto copy = std::make_shared<Graph>();
        copy->width = g->width;
        copy->height = g->height;
        copy->is_mask = g->is_mask;
        copy->opaque = g->opaque;
        copy->pixels = g->pixels;
        copy->mask = g->mask;
        g = std::move(copy);
    }
    g->version = new_version();
    return *g;
}

bool valid_size(int w, int h) {
    return w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide;
}

int add_graph(GraphPtr g) {
    g->version = new_version();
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

uint8_t grey_of(uint32_t p) {
    return static_cast<uint8_t>((((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3);
}

Box screen_box() {
    return {0, 0, store.screen_width, store.screen_height};
}

// --- carrying out one recorded draw inside the part `c` of its bounds ---

// The part of a rect or rule draw that falls into `c`: destination and source moved alike.
void clip_to(const OpKey& k, const Box& c, int& x, int& y, int& sx, int& sy, int& w, int& h) {
    x = c.x1;
    y = c.y1;
    sx = k.sx + (c.x1 - k.x);
    sy = k.sy + (c.y1 - k.y);
    w = c.x2 - c.x1;
    h = c.y2 - c.y1;
}

// Rows of `g` from (sx, sy) blended into `dst` at (x, y) over the same place of `below`; both
// are of the back buffer's size.
BlendRows rows_at(uint32_t* dst, const uint32_t* below, int x, int y, const Graph& g,
                  const uint32_t* src, int sx, int sy, int w, int h) {
    const size_t at = static_cast<size_t>(y) * store.screen_width + x;
    return {.dst = dst + at,
            .dst_stride = store.screen_width,
            .below = below + at,
            .below_stride = store.screen_width,
            .src = src + static_cast<size_t>(sy) * g.width + sx,
            .src_stride = g.width,
            .w = w,
            .h = h};
}

// The pixels `g` blends with: premultiplied when its alpha counts, else its own (the rows
// then take its alpha as 255). Sets `alpha`.
const uint32_t* blend_source(Graph& g, int trans, bool& alpha) {
    ensure_pixels(g);
    alpha = trans != 0 && !g.opaque;
    if (!alpha) return g.pixels.data();
    premul_image(g);
    return g.premul.data();
}

// A rect draw inside `c` by our own rows, reading what lies under it from `below`. False
// for a plain copy, or where the rows cannot run.
bool blend_rect(const DrawOp& op, const Box& c, uint32_t* dst, const uint32_t* below) {
    const OpKey& k = op.key;
    Graph& g = *op.graph;
    bool alpha = false;
    const uint32_t* src = blend_source(g, k.trans, alpha);
    if (!alpha && k.opacity == 255) return false;
    int x, y, sx, sy, w, h;
    clip_to(k, c, x, y, sx, sy, w, h);
    return blend_premultiplied_rows(rows_at(dst, below, x, y, g, src, sx, sy, w, h), k.opacity,
                                    !alpha);
}

void run_rect(const DrawOp& op, const Box& c, const Target& target) {
    if (blend_rect(op, c, target.pixels, target.pixels)) return;
    const OpKey& k = op.key;
    Graph& g = *op.graph;
    int x, y, sx, sy, w, h;
    clip_to(k, c, x, y, sx, sy, w, h);
    DrawSetup s = setup_draw(g, k.trans, k.opacity, false);
    pixman_image_composite32(s.op, s.source, s.mask, target.image, sx, sy, 0, 0, x, y, w, h);
    finish_draw(s);
}

void run_extend(const DrawOp& op, const Box& c, const Target& target) {
    const OpKey& k = op.key;
    Graph& g = *op.graph;
    const int64_t w = static_cast<int64_t>(k.sx) - k.x, h = static_cast<int64_t>(k.sy) - k.y;
    DrawSetup s = setup_draw(g, k.trans, k.opacity, true);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(static_cast<double>(g.width) / w),
                                pixman_double_to_fixed(static_cast<double>(g.height) / h));
    pixman_image_set_transform(s.source, &t);
    bool bilinear = k.filter == kDrawModeBilinear;
    pixman_image_set_filter(s.source, bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST,
                            nullptr, 0);
    // Edge pixels are stretched, not faded into nothing.
    pixman_image_set_repeat(s.source, PIXMAN_REPEAT_PAD);
    pixman_image_composite32(s.op, s.source, s.mask, target.image, c.x1 - k.x, c.y1 - k.y, 0, 0,
                             c.x1, c.y1, c.x2 - c.x1, c.y2 - c.y1);
    pixman_image_set_transform(s.source, nullptr);
    pixman_image_set_filter(s.source, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(s.source, PIXMAN_REPEAT_NONE);
    finish_draw(s);
}

RuleEdge rule_edge(const OpKey& k) {
    return {.border = k.filter, .range = k.range, .opacity = k.opacity};
}

// A rule draw inside `c` by our own rows, reading what lies under it from `below`. False
// where the rows cannot run, or the mask is a picture or does not reach over all of `c`.
bool blend_rule(const DrawOp& op, const Box& c, uint32_t* dst, const uint32_t* below) {
    const OpKey& k = op.key;
    Graph& g = *op.graph;
    const Graph& m = *op.mask;
    int x, y, sx, sy, w, h;
    clip_to(k, c, x, y, sx, sy, w, h);
    if (!m.is_mask || sx + w > m.width || sy + h > m.height) return false;
    bool alpha = false;
    const uint32_t* src = blend_source(g, k.trans, alpha);
    return blend_rule_rows(rows_at(dst, below, x, y, g, src, sx, sy, w, h), !alpha,
                           &m.mask[static_cast<size_t>(sy) * m.width + sx], m.width, rule_edge(k));
}

void run_rule(const DrawOp& op, const Box& c, const Target& target) {
    if (blend_rule(op, c, target.pixels, target.pixels)) return;
    const OpKey& k = op.key;
    Graph& g = *op.graph;
    const Graph& m = *op.mask;
    int x, y, sx, sy, w, h;
    clip_to(k, c, x, y, sx, sy, w, h);
    uint8_t level_alpha[256];
    for (int v = 0; v < 256; ++v)
        level_alpha[v] = static_cast<uint8_t>(rule_coverage(v, rule_edge(k)));
    const int stride = (w + 3) & ~3;
    store.rule_scratch.assign(static_cast<size_t>(stride) * h, 0);
    for (int j = 0; j < h; ++j) {
        int my = sy + j;
        if (my >= m.height) break;
        uint8_t* out = &store.rule_scratch[static_cast<size_t>(j) * stride];
        int n = std::min(w, m.width - sx);
        if (m.is_mask) {
            const uint8_t* in = m.mask.data() + static_cast<size_t>(my) * m.width + sx;
            for (int i = 0; i < n; ++i)
                out[i] = level_alpha[in[i]];
        } else {  // a picture graph used as a rule: its grey level
            const uint32_t* in = m.pixels.data() + static_cast<size_t>(my) * m.width + sx;
            for (int i = 0; i < n; ++i)
                out[i] = level_alpha[grey_of(in[i])];
        }
    }
    pixman_image_t* mask = pixman_image_create_bits(
        PIXMAN_a8, w, h, reinterpret_cast<uint32_t*>(store.rule_scratch.data()), stride);
    bool alpha = k.trans != 0 && !g.opaque;
    pixman_image_composite32(PIXMAN_OP_OVER, alpha ? premul_image(g) : straight_image(g), mask,
                             target.image, sx, sy, 0, 0, x, y, w, h);
    pixman_image_unref(mask);
}

void run_box(const DrawOp& op, const Box& c, const Target& target) {
    const OpKey& k = op.key;
    const int x1 = k.x, y1 = k.y, x2 = k.sx, y2 = k.sy;
    Box boxes[4];
    int n = 0;
    if (k.filter != 0) {
        boxes[n++] = {x1, y1, x2, y2};
    } else {
        boxes[n++] = {x1, y1, x2, y1 + 1};
        if (y2 - 1 > y1) boxes[n++] = {x1, y2 - 1, x2, y2};
        if (y2 - y1 > 2) {
            boxes[n++] = {x1, y1 + 1, x1 + 1, y2 - 1};
            if (x2 - 1 > x1) boxes[n++] = {x2 - 1, y1 + 1, x2, y2 - 1};
        }
    }
    pixman_box32_t kept[4];
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const Box b = intersect(boxes[i], c);
        if (!b.empty()) kept[count++] = {b.x1, b.y1, b.x2, b.y2};
    }
    if (count == 0) return;
    auto channel = [&](int shift) {
        return static_cast<uint16_t>(mul255((k.colour >> shift) & 0xFF, k.opacity) * 257);
    };
    pixman_color_t colour = {channel(16), channel(8), channel(0),
                             static_cast<uint16_t>(k.opacity * 257)};
    pixman_image_fill_boxes(k.opacity == 255 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, target.image,
                            &colour, count, kept);
}

void run_op(const DrawOp& op, const Box& c, const Target& target) {
    switch (op.key.kind) {
        case OpKind::clear:
            for (int y = c.y1; y < c.y2; ++y)
                std::fill_n(&target.pixels[static_cast<size_t>(y) * store.screen_width + c.x1],
                            c.x2 - c.x1, 0xFF000000u);
            break;
        case OpKind::rect:
            run_rect(op, c, target);
            break;
        case OpKind::extend:
            run_extend(op, c, target);
            break;
        case OpKind::rule:
            run_rule(op, c, target);
            break;
        case OpKind::box:
            run_box(op, c, target);
            break;
    }
}

// --- the recorded frame ---

// Adds `b` to a short list of rectangles, merging those it overlaps; too many become one.
void add_box(std::vector<Box>& boxes, Box b) {
    if (b.empty()) return;
    for (size_t i = 0; i < boxes.size();) {
        if (intersect(boxes[i], b).empty()) {
            ++i;
            continue;
        }
        b = unite(b, boxes[i]);
        boxes.erase(boxes.begin() + static_cast<ptrdiff_t>(i));
        i = 0;
    }
    boxes.push_back(b);
    if (boxes.size() > static_cast<size_t>(kMaxScreenChanges)) {
        Box all;
        for (const Box& e : boxes)
            all = unite(all, e);
        boxes.assign(1, all);
    }
}

// Where the picture of `now` can differ from that of `before`: the bounds of the draws
// between their common beginning and common end.
std::vector<Box> changed_boxes(const std::vector<DrawOp>& before, const std::vector<DrawOp>& now) {
    size_t head = 0;
    while (head < before.size() && head < now.size() && before[head].key == now[head].key)
        ++head;
    size_t tail = 0;
    while (tail < before.size() - head && tail < now.size() - head &&
           before[before.size() - 1 - tail].key == now[now.size() - 1 - tail].key)
        ++tail;
    std::vector<Box> boxes;
    for (size_t i = head; i < before.size() - tail; ++i)
        add_box(boxes, before[i].bounds);
    for (size_t i = head; i < now.size() - tail; ++i)
        add_box(boxes, now[i].bounds);
    // A stretched draw samples by its whole destination: it is drawn whole or not at all.
    for (bool grown = true; grown;) {
        grown = false;
        for (const DrawOp& op : now) {
            if (op.key.kind != OpKind::extend) continue;
            for (const Box& b : boxes) {
                if (intersect(b, op.bounds).empty() || b.contains(op.bounds)) continue;
                add_box(boxes, op.bounds);
                grown = true;
                break;
            }
        }
    }
    return boxes;
}

void run_ops(const std::vector<DrawOp>& ops, size_t from, size_t to, const Box& c,
             const Target& target) {
    for (size_t i = from; i < to; ++i) {
        const Box part = intersect(ops[i].bounds, c);
        if (!part.empty()) run_op(ops[i], part, target);
    }
}

// The last draw after `from` that blends over all of `c` and over a quarter of the screen
// or more, whose scene below is worth keeping; ops.size() when there is none.
size_t kept_blend(const std::vector<DrawOp>& ops, size_t from, const Box& c) {
    const int64_t screen_area = int64_t{store.screen_width} * store.screen_height;
    for (size_t i = ops.size(); i-- > from + 1;) {
        const DrawOp& op = ops[i];
        if (op.covers || !op.bounds.contains(c)) continue;
        if (op.key.kind != OpKind::rect && op.key.kind != OpKind::rule) continue;
        const Box& b = op.bounds;
        if (int64_t{b.x2 - b.x1} * (b.y2 - b.y1) * 4 < screen_area) continue;
        return i;
    }
    return ops.size();
}

// Whether the kept scene holds the draws before `ops[blend]` inside `c`.
bool under_holds(const std::vector<DrawOp>& ops, size_t blend, const Box& c) {
    if (store.under_keys.size() != blend || !store.under_box.contains(c)) return false;
    for (size_t i = 0; i < blend; ++i)
        if (!(ops[i].key == store.under_keys[i])) return false;
    return true;
}

// Draws `ops`, which begin with a draw covering the screen, inside `c`: from the last draw
// that covers all of `c` on. The scene under a large blend goes into the kept scene, and
// the blend reads it from there, so that the next frame can blend over it again.
void compose(const std::vector<DrawOp>& ops, const Box& c) {
    size_t first = ops.size();
    while (first > 0 && !(ops[first - 1].covers && ops[first - 1].bounds.contains(c)))
        --first;
    const size_t start = first > 0 ? first - 1 : 0;
    const size_t blend = kept_blend(ops, start, c);
    const Target screen = screen_target();
    if (blend == ops.size()) {
        run_ops(ops, start, ops.size(), c, screen);
        add_box(store.damage, c);
        return;
    }
    if (!under_holds(ops, blend, c)) {
        run_ops(ops, start, blend, c, under_target());
        store.under_keys.resize(blend);
        for (size_t i = 0; i < blend; ++i)
            store.under_keys[i] = ops[i].key;
        store.under_box = c;
    }
    const DrawOp& op = ops[blend];
    const bool blended = op.key.kind == OpKind::rect
                             ? blend_rect(op, c, screen.pixels, store.under.data())
                             : blend_rule(op, c, screen.pixels, store.under.data());
    if (!blended) {
        for (int y = c.y1; y < c.y2; ++y) {
            const size_t at = static_cast<size_t>(y) * store.screen_width + c.x1;
            std::copy_n(&store.under[at], c.x2 - c.x1, &store.screen[at]);
        }
        run_op(op, c, screen);
    }
    run_ops(ops, blend + 1, ops.size(), c, screen);
    add_box(store.damage, c);
}

// Lets go of the pictures of draws that were carried out.
void keep_as_shown(std::vector<DrawOp>& ops) {
    for (DrawOp& op : ops) {
        op.graph.reset();
        op.mask.reset();
    }
}

// Carries out the recorded draws, so that the back buffer holds what they draw. A frame
// whose draws equal those already on screen over unchanged pictures changes nothing;
// otherwise only where they differ is drawn again.
void carry_out_pending() {
    if (store.pending.empty()) return;
    if (store.pending_from_black) {
        std::vector<Box> boxes;
        if (store.shown_known)
            boxes = changed_boxes(store.shown, store.pending);
        else
            boxes.push_back(screen_box());
        for (const Box& b : boxes)
            compose(store.pending, b);
        keep_as_shown(store.pending);
        store.shown.swap(store.pending);
        store.shown_known = true;
    } else {
        // Draws over the last picture: carried out as they come.
        for (const DrawOp& op : store.pending) {
            run_op(op, op.bounds, screen_target());
            add_box(store.damage, op.bounds);
        }
        keep_as_shown(store.pending);
        constexpr size_t kMaxShown = 4096;
        if (store.shown_known && store.shown.size() + store.pending.size() <= kMaxShown) {
            store.shown.insert(store.shown.end(), store.pending.begin(), store.pending.end());
        } else {
            store.shown.clear();
            store.shown_known = false;
        }
    }
    store.pending.clear();
    store.pending_from_black = false;
}

// Records a draw; one that covers the whole screen makes every earlier one moot.
int record(DrawOp op) {
    if (op.bounds.empty()) return 0;
    if (op.covers && op.bounds == screen_box()) {
        store.pending.clear();
        store.pending_from_black = true;
    }
    store.pending.push_back(std::move(op));
    // Drawing that is never flipped or read must not pile up without end.
    constexpr size_t kMaxPending = 1 << 16;
    if (store.pending.size() >= kMaxPending) carry_out_pending();
    return 0;
}

// A draw of the rectangle (sx, sy, w, h) of graph `handle` at (x, y).
int record_rect(int x, int y, int sx, int sy, int w, int h, int handle, int trans) {
    GraphPtr g = find_shared(handle);
    if (g == nullptr) return -1;
    if (store.screen_image == nullptr) return 0;
    int opacity = current_opacity();
    if (opacity <= 0 || !clip_draw(*g, x, y, sx, sy, w, h)) return 0;
    DrawOp op;
    op.key = {.kind = OpKind::rect,
              .x = x,
              .y = y,
              .sx = sx,
              .sy = sy,
              .w = w,
              .h = h,
              .trans = trans != 0,
              .opacity = opacity,
              .graph_version = g->version};
    op.bounds = {x, y, x + w, y + h};
    op.covers = opacity == 255 && (trans == 0 || g->opaque);
    op.graph = std::move(g);
    return record(std::move(op));
}

}  // namespace

// --- graphs ---

int dxlib_create_graph_from_soft_image(int soft_image) {
    int format = dxlib_get_soft_image_format(soft_image);
    if (format != static_cast<int>(PixelFormat::bgra) &&
        format != static_cast<int>(PixelFormat::xrgb))
        return -1;
    auto g = std::make_shared<Graph>();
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
    auto g = std::make_shared<Graph>();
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
    auto g = std::make_shared<Graph>();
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
    Graph& out = writable(graph);
    std::memcpy(out.pixels.data(), dxlib_get_soft_image_pixels(soft_image), out.pixels.size() * 4);
    if (format == static_cast<int>(PixelFormat::xrgb))
        for (uint32_t& p : out.pixels)
            p |= 0xFF000000u;
    pixels_changed(out);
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
    if (store.screen_image == nullptr) return 0;
    DrawOp op;
    op.bounds = screen_box();
    op.covers = true;
    return record(std::move(op));
}

int dxlib_draw_graph(int x, int y, int graph, int trans) {
    const Graph* g = find(graph);
    if (g == nullptr) return -1;
    return record_rect(x, y, 0, 0, g->width, g->height, graph, trans);
}

int dxlib_draw_rect_graph(int x, int y, int sx, int sy, int w, int h, int graph, int trans) {
    return record_rect(x, y, sx, sy, w, h, graph, trans);
}

int dxlib_draw_extend_graph(int x1, int y1, int x2, int y2, int graph, int trans) {
    GraphPtr g = find_shared(graph);
    if (g == nullptr) return -1;
    if (store.screen_image == nullptr) return 0;
    int64_t w = static_cast<int64_t>(x2) - x1, h = static_cast<int64_t>(y2) - y1;
    int opacity = current_opacity();
    if (w <= 0 || h <= 0 || opacity <= 0) return 0;
    // Rectangles millions of pixels across are beyond what the sampler's fixed point holds.
    constexpr int kFar = 1 << 24;
    if (w > kFar || h > kFar || x1 < -kFar || y1 < -kFar) return 0;
    if (w == g->width && h == g->height)
        return record_rect(x1, y1, 0, 0, g->width, g->height, graph, trans);
    DrawOp op;
    op.key = {.kind = OpKind::extend,
              .x = x1,
              .y = y1,
              .sx = x2,
              .sy = y2,
              .trans = trans != 0,
              .opacity = opacity,
              .filter = draw_state.draw_mode,
              .graph_version = g->version};
    op.bounds = intersect({x1, y1, x2, y2}, screen_box());
    op.covers = opacity == 255 && (trans == 0 || g->opaque);
    op.graph = std::move(g);
    return record(std::move(op));
}

int dxlib_draw_blend_graph(int x, int y, int graph, int trans, int blend_graph, int border,
                           int range) {
    GraphPtr g = find_shared(graph);
    GraphPtr m = find_shared(blend_graph);
    if (g == nullptr || m == nullptr) return -1;
    if (store.screen_image == nullptr) return 0;
    int opacity = current_opacity();
    int sx = 0, sy = 0, w = g->width, h = g->height;
    if (opacity <= 0 || !clip_draw(*g, x, y, sx, sy, w, h)) return 0;
    DrawOp op;
    op.key = {.kind = OpKind::rule,
              .x = x,
              .y = y,
              .sx = sx,
              .sy = sy,
              .w = w,
              .h = h,
              .trans = trans != 0,
              .opacity = opacity,
              .filter = border,
              .range = range,
              .graph_version = g->version,
              .mask_version = m->version};
    op.bounds = {x, y, x + w, y + h};
    op.graph = std::move(g);
    op.mask = std::move(m);
    return record(std::move(op));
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
    // Edges beyond the back buffer stay beyond it; this keeps the sums in range.
    x1 = std::clamp(x1, -1, store.screen_width + 1);
    x2 = std::clamp(x2, -1, store.screen_width + 1);
    y1 = std::clamp(y1, -1, store.screen_height + 1);
    y2 = std::clamp(y2, -1, store.screen_height + 1);
    int opacity = current_opacity();
    if (x1 == x2 || y1 == y2 || opacity <= 0) return 0;
    DrawOp op;
    op.key = {.kind = OpKind::box,
              .x = x1,
              .y = y1,
              .sx = x2,
              .sy = y2,
              .opacity = opacity,
              .filter = fill != 0,
              .colour = colour & 0xFFFFFF};
    op.bounds = intersect({x1, y1, x2, y2}, screen_box());
    op.covers = fill != 0 && opacity == 255;
    return record(std::move(op));
}

int dxlib_get_draw_screen_graph(int x1, int y1, int x2, int y2, int graph) {
    const Graph* found = find(graph);
    if (found == nullptr || found->is_mask) return -1;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    // The far edge in 64 bits: a corner near the largest int must not overflow.
    x2 = static_cast<int>(std::min<int64_t>({x2, store.screen_width, int64_t{x1} + found->width}));
    y2 =
        static_cast<int>(std::min<int64_t>({y2, store.screen_height, int64_t{y1} + found->height}));
    if (x2 <= x1 || y2 <= y1) return -1;
    carry_out_pending();
    Graph& g = writable(graph);
    for (int y = y1; y < y2; ++y) {
        const uint32_t* src = &store.screen[static_cast<size_t>(y) * store.screen_width + x1];
        uint32_t* dst = &g.pixels[static_cast<size_t>(y - y1) * g.width];
        for (int x = 0; x < x2 - x1; ++x)
            dst[x] = src[x] | 0xFF000000u;
    }
    pixels_changed(g);
    return 0;
}

// --- the back buffer ---

int dxlib_get_draw_screen_size(int* width, int* height) {
    if (width) *width = store.screen_width;
    if (height) *height = store.screen_height;
    return 0;
}

const uint8_t* draw_screen_pixels() {
    carry_out_pending();
    return reinterpret_cast<const uint8_t*>(store.screen);
}

int take_screen_changes(ScreenRect* rects) {
    carry_out_pending();
    int count = 0;
    for (const Box& b : store.damage)
        rects[count++] = {b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1};
    store.damage.clear();
    return count;
}

// Points the back buffer (and its pixman view) at `pixels`.
void set_screen_pixels(uint32_t* pixels) {
    if (store.screen_image) pixman_image_unref(store.screen_image);
    store.screen = pixels;
    store.screen_image =
        pixels ? pixman_image_create_bits(PIXMAN_x8r8g8b8, store.screen_width, store.screen_height,
                                          pixels, store.screen_width * 4)
               : nullptr;
}

bool resize_draw_screen(int width, int height) {
    if (!valid_size(width, height)) return false;
    store.own_screen.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    store.screen_width = width;
    store.screen_height = height;
    set_screen_pixels(store.own_screen.data());
    // A black screen is what a clear draws.
    store.pending.clear();
    store.pending_from_black = false;
    store.shown.assign(1, DrawOp{});
    store.shown.front().bounds = screen_box();
    store.shown.front().covers = true;
    store.shown_known = true;
    store.damage.assign(1, screen_box());
    drop_under();
    return true;
}

void move_draw_screen(uint32_t* pixels) {
    uint32_t* to = pixels ? pixels : store.own_screen.data();
    if (store.screen == nullptr || to == store.screen) return;
    std::memcpy(to, store.screen, store.own_screen.size() * 4);
    set_screen_pixels(to);
}

void release_draw_screen() {
    set_screen_pixels(nullptr);
    store.own_screen.clear();
    store.own_screen.shrink_to_fit();
    store.screen_width = store.screen_height = 0;
    store.pending.clear();
    store.shown.clear();
    store.shown_known = false;
    store.damage.clear();
    drop_under();
    store.graphs.clear();
}

void signal_graphics_restored() {
    if (draw_state.restore_callback) draw_state.restore_callback();
}

int dxlib_save_draw_screen_png(std::string_view os_path) {
    if (store.screen_image == nullptr) return -1;
    carry_out_pending();
    return save_xrgb_pixels_png(os_path, store.screen, store.screen_width, store.screen_height);
}

}  // namespace vesk
