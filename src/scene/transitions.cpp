#include "scene/transitions.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "data/archive_images.h"
#include "platform/graphs.h"
#include "platform/kit.h"
#include "platform/random.h"
#include "platform/soft_image.h"
#include "scene/message_text.h"
#include "scene/objects.h"
#include "scene/renderer.h"
#include "scene/sound.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "shell/frame_state.h"

namespace vesk {

TransitionState transitions;

namespace {

constexpr int32_t SOFT_EDGE = 64;
constexpr int32_t HARD_EDGE = 1;
constexpr int32_t TIMED_STEP_MS = 17;

constexpr int32_t COLUMN_WIDTH = 32;
constexpr int32_t BAND_HEIGHT = 24;

int32_t game_w() {
    return frame_state.game_width;
}
int32_t game_h() {
    return frame_state.game_height;
}

// The wipe speed word; values without factors of their own read as 0.
int32_t wipe_speed() {
    const int32_t s = system_word(S_WIPE_SPEED);
    return s >= 0 && s <= 4 ? s : 0;
}

// How a kind counts its progress and draws the capture.
enum class KindFamily {
    none,          // no step handles it: it ends at once
    fade,          // opacity = progress
    rule_wipe,     // rule blend through the current rule graph
    strips,        // columns or bands closing from one edge
    pattern_wipe,  // rule blend through a pattern of its own, at the wipe speed
    circle,        // a circle opening or closing
};

struct KindRow {
    KindFamily family = KindFamily::none;
    int32_t start = 0;         // progress when it starts: 255 counting down, 0 counting up
    int32_t step = 0;          // progress counted down a frame (fade and rule wipe)
    int32_t edge = SOFT_EDGE;  // rule blend range
    RulePattern pattern = RULE_PATTERN_INTERLACED_ROWS;  // the mask a pattern wipe builds
};

constexpr KindRow kNoKind{};
constexpr KindRow fade_row(int32_t step) {
    return {.family = KindFamily::fade, .start = 255, .step = step};
}
constexpr KindRow rule_row(int32_t step, int32_t edge) {
    return {.family = KindFamily::rule_wipe, .start = 255, .step = step, .edge = edge};
}
constexpr KindRow pattern_row(RulePattern pattern) {
    return {.family = KindFamily::pattern_wipe, .start = 255, .pattern = pattern};
}
constexpr KindRow kStrips{.family = KindFamily::strips};
constexpr KindRow kCircle{.family = KindFamily::circle};

// The kinds by transition number.
constexpr KindRow kKinds[] = {
    kNoKind,                                       // TRANSITION_CAPTURE_ONLY
    fade_row(32),                                  // TRANSITION_FADE_QUICK
    fade_row(16),                                  // TRANSITION_FADE
    fade_row(4),                                   // TRANSITION_FADE_SLOW
    kNoKind,                                       // TRANSITION_NONE
    rule_row(16, SOFT_EDGE),                       // TRANSITION_WIPE_SOFT_QUICK
    rule_row(8, SOFT_EDGE),                        // TRANSITION_WIPE_SOFT
    rule_row(4, SOFT_EDGE),                        // TRANSITION_WIPE_SOFT_SLOW
    rule_row(16, HARD_EDGE),                       // TRANSITION_WIPE_HARD_QUICK
    rule_row(8, HARD_EDGE),                        // TRANSITION_WIPE_HARD
    rule_row(4, HARD_EDGE),                        // TRANSITION_WIPE_HARD_SLOW
    kStrips,                                       // TRANSITION_COLUMNS_LEFT
    kStrips,                                       // TRANSITION_BANDS_TOP
    kStrips,                                       // TRANSITION_COLUMNS_RIGHT
    pattern_row(RULE_PATTERN_INTERLACED_COLUMNS),  // TRANSITION_INTERLACED_COLUMNS
    pattern_row(RULE_PATTERN_INTERLACED_ROWS),     // TRANSITION_INTERLACED_ROWS
    pattern_row(RULE_PATTERN_INTERLACED_COLUMNS),  // TRANSITION_INTERLACED_COLUMNS_2
    kCircle,                                       // TRANSITION_CIRCLE_OPEN
    kCircle,                                       // TRANSITION_CIRCLE_CLOSE
    pattern_row(RULE_PATTERN_NOISE),               // TRANSITION_NOISE
    pattern_row(RULE_PATTERN_BLOCKS_4),            // TRANSITION_SMALL_BLOCKS
    pattern_row(RULE_PATTERN_BLOCKS_64),           // TRANSITION_LARGE_BLOCKS
    pattern_row(RULE_PATTERN_DIAGONAL),            // TRANSITION_DIAGONAL
    pattern_row(RULE_PATTERN_RAMP),                // TRANSITION_RAMP
    pattern_row(RULE_PATTERN_RANDOM_ROWS_2),       // TRANSITION_RANDOM_ROWS
};
static_assert(std::size(kKinds) == TRANSITION_RANDOM_ROWS + 1);

// The row of a transition number; numbers without a kind of their own get kNoKind.
const KindRow& kind_row(int32_t n) {
    return n >= 0 && n < static_cast<int32_t>(std::size(kKinds)) ? kKinds[n] : kNoKind;
}

// The game area of the last drawn frame into the capture graph.
void capture_screen() {
    const int32_t x = frame_state.letterbox_x;
    const int32_t y = frame_state.letterbox_y;
    int32_t& graph = transitions.capture;
    if (graph == -1) graph = dxlib_make_graph(game_w(), game_h());
    if (dxlib_get_draw_screen_graph(x, y, x + game_w(), y + game_h(), graph) != -1) return;
    dxlib_delete_graph(graph);
    graph = dxlib_make_graph(game_w(), game_h());
    dxlib_get_draw_screen_graph(x, y, x + game_w(), y + game_h(), graph);
}

int32_t running_flag() {
    return system_word(S_FULL_EFFECTS) != 0 ? 1 : 2;
}

// Counts progress down; true (progress 0) once it falls below 0.
bool count_down(int32_t amount) {
    int32_t& p = transitions.progress;
    p -= amount;
    if (p >= 0) return false;
    p = 0;
    return true;
}

// Counts milliseconds down; true (progress 0) once it reaches 0.
bool count_down_time() {
    int32_t& p = transitions.progress;
    p -= TIMED_STEP_MS;
    if (p > 0) return false;
    p = 0;
    return true;
}

// The capture's rectangle drawn at the same place of the game area, opaque.
void draw_capture_rect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return;
    dxlib_draw_rect_graph(frame_state.letterbox_x + x, frame_state.letterbox_y + y, x, y, w, h,
                          transitions.capture, 0);
}

void draw_rule_blend(int32_t border, int32_t range) {
    dxlib_draw_blend_graph(frame_state.letterbox_x, frame_state.letterbox_y, transitions.capture, 0,
                           transitions.rule_graph, border, range);
}

// Columns from the left or right, or bands from the top: strips that close from one edge.
bool step_strips(int32_t kind) {
    TransitionState& t = transitions;
    t.progress += 1 + std::max(frame_state.skipped_frames, 0);
    const int64_t p = t.progress;
    int64_t v = p;
    switch (wipe_speed()) {
        case 1:
            v = p * 3;
            break;
        case 2:
            v = p / 2;
            break;
        case 3:
            v = p / 3;
            break;
        case 4:
            v = p / 4;
            break;
        default:
            break;
    }
    const bool bands = kind == TRANSITION_BANDS_TOP;
    const int32_t size = bands ? BAND_HEIGHT : COLUMN_WIDTH;
    const int32_t count = (bands ? game_h() : game_w()) / size;
    bool done = false;
    if (v > count + size) {
        v = count + size - 1;
        done = true;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t extent = static_cast<int32_t>(std::min<int64_t>(size, size - v + i));
        if (extent <= 0) continue;
        switch (kind) {
            case TRANSITION_COLUMNS_LEFT:
                draw_capture_rect(i * size, 0, extent, game_h());
                break;
            case TRANSITION_COLUMNS_RIGHT:
                draw_capture_rect(game_w() - extent - i * size, 0, extent, game_h());
                break;
            default:  // TRANSITION_BANDS_TOP
                draw_capture_rect(0, i * size, game_w(), extent);
                break;
        }
    }
    return done;
}

// One row of the circle with half-width h: outside the circle (opening) or inside (closing).
void draw_circle_row(int32_t row, int32_t h, bool outside) {
    const int32_t cx = game_w() / 2;
    if (outside) {
        draw_capture_rect(0, row, cx - h, 1);
        draw_capture_rect(game_w() - (cx - h), row, cx - h, 1);
    } else {
        draw_capture_rect(cx - h, row, 2 * h, 1);
    }
}

void draw_circle(int32_t r, bool outside) {
    const int32_t cx = game_w() / 2;
    const int32_t cy = game_h() / 2;
    if (outside && cy - r > 0) {
        draw_capture_rect(0, 0, game_w(), cy - r);
        draw_capture_rect(0, game_h() - (cy - r), game_w(), cy - r);
    }
    int32_t x = r, y = 0, e = r;
    while (x >= y) {
        if (y <= cy) {
            const int32_t hx = std::min(x, cx);
            draw_circle_row(cy - y, hx, outside);
            draw_circle_row(cy + y, hx, outside);
        }
        if (x <= cy) {
            const int32_t hy = std::min(y, cx);
            draw_circle_row(cy - x, hy, outside);
            draw_circle_row(cy + x, hy, outside);
        }
        e -= 2 * y - 1;
        ++y;
        if (e < 0) {
            e += 2 * (x - 1);
            --x;
        }
    }
}

// The opening and the closing circle; nothing is drawn in the frame that ends them.
bool step_circle(int32_t kind) {
    constexpr int32_t K[5] = {20, 40, 10, 5, 3};
    TransitionState& t = transitions;
    t.progress += 1 + std::max(frame_state.skipped_frames, 0);
    const int64_t reach = int64_t{t.progress} * K[wipe_speed()];
    const int64_t limit = 3 * int64_t{game_w()} / 5;
    if (reach > limit) return true;
    const bool opening = kind == TRANSITION_CIRCLE_OPEN;
    draw_circle(static_cast<int32_t>(opening ? reach : limit - reach), opening);
    return false;
}

// One frame of a numbered kind as its row says; true when it has ended.
bool step_kind(const KindRow& row, int32_t kind, int32_t steps) {
    TransitionState& t = transitions;
    switch (row.family) {
        case KindFamily::fade: {
            const bool done = count_down(steps * row.step);
            dxlib_set_draw_blend_mode(kBlendAlpha, t.progress);
            dxlib_draw_graph(frame_state.letterbox_x, frame_state.letterbox_y, t.capture, 0);
            return done;
        }
        case KindFamily::rule_wipe: {
            const bool done = count_down(steps * row.step);
            draw_rule_blend(255 - t.progress, row.edge);
            return done;
        }
        case KindFamily::pattern_wipe: {
            constexpr int32_t S[5] = {8, 16, 4, 2, 1};
            const bool done = count_down(steps * S[wipe_speed()]);
            draw_rule_blend(255 - t.progress, row.edge);
            return done;
        }
        case KindFamily::strips:
            return step_strips(kind);
        case KindFamily::circle:
            return step_circle(kind);
        case KindFamily::none:
            break;
    }
    return true;  // a kind no step handles ends at once
}

// Level of a timed kind: progress scaled from its time to 0-255.
int32_t timed_level() {
    return static_cast<int32_t>(int64_t{transitions.progress} * 255 / transitions.time);
}

}  // namespace

void start_transition(int32_t n) {
    TransitionState& t = transitions;
    if (n == TRANSITION_NONE) {
        script_state.step_again = 0;
        return;
    }
    if (system_word(S_FULL_EFFECTS) == 0 &&
        (message_text.skip_active != 0 || setting(SETTING_FAST_EFFECTS) != 0))
        return;
    if (n < 0) return;
    system_word(S_TRANSITION_CUT) = 0;
    if (script_state.step_again == 0) capture_screen();
    if (n == TRANSITION_CAPTURE_ONLY) {
        script_state.step_again = 1;
        return;
    }
    script_state.step_again = 0;
    if (n >= 128 && n <= 255) {
        t.kind = TRANSITION_TIMED_FADE;
        t.progress = t.time = (n - 127) * 100;
        t.effect_running = running_flag();
        return;
    }
    const KindRow& row = kind_row(n);
    if (row.family == KindFamily::none) {
        // A number no step handles would never end: the change shows at once.
        end_transition();
        return;
    }
    t.progress = row.start;
    if (row.family == KindFamily::pattern_wipe) {
        build_rule_mask(row.pattern);
        remake_rule_graph();
    }
    t.kind = n;
    t.effect_running = running_flag();
}

void load_rule_mask(int32_t time, std::string_view name) {
    TransitionState& t = transitions;
    command_state.mask_name = std::string(name);
    if (t.mask_soft_image != -1) dxlib_delete_soft_image(t.mask_soft_image);
    t.mask_soft_image = load_archive_image(name);
    remake_rule_graph();
    t.kind = TRANSITION_MASK_FADE;
    t.progress = t.time = time;
    t.effect_running = running_flag();
    // No time to fade over: the level would divide by zero.
    if (time <= 0) end_transition();
}

void remake_rule_graph() {
    TransitionState& t = transitions;
    if (t.rule_graph != -1) dxlib_delete_graph(t.rule_graph);
    t.rule_graph = dxlib_create_blend_graph_from_soft_image(t.mask_soft_image);
}

void fill_mask_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
    const int32_t image = transitions.mask_soft_image;
    if (dxlib_get_soft_image_format(image) != static_cast<int>(PixelFormat::grey)) return;
    int w = 0, h = 0;
    dxlib_get_soft_image_size(image, &w, &h);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min({x2, game_w(), w});
    y2 = std::min({y2, game_h(), h});
    if (x1 >= x2 || y1 >= y2) return;
    uint8_t* pixels = dxlib_get_soft_image_pixels(image);
    const int pitch = dxlib_get_soft_image_pitch(image);
    for (int32_t y = y1; y < y2; ++y)
        std::fill_n(pixels + static_cast<size_t>(y) * pitch + x1, x2 - x1,
                    static_cast<uint8_t>(value));
}

void draw_mask_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
    int w = 0, h = 0;
    if (dxlib_get_soft_image_size(transitions.mask_soft_image, &w, &h) == -1) return;
    if (y1 == y2) {
        if (y1 < 0 || y1 >= h) return;
        fill_mask_rect(std::min(x1, x2), y1, std::max(x1, x2), y1 + 1, value);
    } else if (x1 == x2) {
        if (x1 < 0 || x1 >= w) return;
        fill_mask_rect(x1, std::min(y1, y2), x1 + 1, std::max(y1, y2), value);
    }
}

void build_rule_mask(int32_t pattern) {
    TransitionState& t = transitions;
    if (t.mask_soft_image != -1) dxlib_delete_soft_image(t.mask_soft_image);
    const int32_t w = game_w();
    const int32_t h = game_h();
    t.mask_soft_image = dxlib_make_grey_soft_image(w, h);
    if (t.mask_soft_image == -1) return;
    auto random_level = [] { return next_random() & 255; };
    auto blocks = [&](int32_t size) {
        for (int32_t y = 0; y < h; y += size)
            for (int32_t x = 0; x < w; x += size)
                fill_mask_rect(x, y, x + size, y + size, random_level());
    };
    switch (pattern) {
        case RULE_PATTERN_INTERLACED_ROWS:
            for (int32_t i = 0; i < h; i += 2) {
                const int32_t v = static_cast<int32_t>(int64_t{i} * 255 / h);
                draw_mask_line(0, i, w, i, v);
                draw_mask_line(0, h - 1 - i, w, h - 1 - i, v);
            }
            break;
        case RULE_PATTERN_INTERLACED_COLUMNS:
            for (int32_t i = 0; i < w; i += 2) {
                const int32_t v = static_cast<int32_t>(int64_t{i} * 255 / w);
                draw_mask_line(i, 0, i, h, v);
                draw_mask_line(w - 1 - i, 0, w - 1 - i, h, v);
            }
            break;
        case RULE_PATTERN_NOISE: {
            // The levels in the order one-pixel fills would draw them, written straight: a
            // fill looks the picture up again for each of the game's pixels.
            uint8_t* pixels = dxlib_get_soft_image_pixels(t.mask_soft_image);
            const int pitch = dxlib_get_soft_image_pitch(t.mask_soft_image);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    pixels[static_cast<size_t>(y) * pitch + x] =
                        static_cast<uint8_t>(random_level());
            break;
        }
        case RULE_PATTERN_BLOCKS_4:
            blocks(4);
            break;
        case RULE_PATTERN_BLOCKS_16:
            blocks(16);
            break;
        case RULE_PATTERN_BLOCKS_64:
            blocks(64);
            break;
        case RULE_PATTERN_RANDOM_ROWS:
        case RULE_PATTERN_RANDOM_ROWS_2:
            for (int32_t y = 0; y < h; ++y)
                draw_mask_line(0, y, w, y, random_level());
            break;
        case RULE_PATTERN_DIAGONAL: {
            constexpr int32_t TILE = 40;
            const int32_t n = (w + h) / TILE;
            for (int32_t j = 0; j < h / TILE; ++j)
                for (int32_t c = 0; c + j < n; ++c)
                    fill_mask_rect(c * TILE, j * TILE, (c + 1) * TILE, (j + 1) * TILE,
                                   (c + j) * 255 / n);
            break;
        }
        case RULE_PATTERN_RAMP: {
            // Narrower than 255 pixels the strips would have no width: the mask stays 0.
            const int32_t strip = w / 255;
            if (strip < 1) break;
            for (int32_t x = 0; x < w; x += strip)
                fill_mask_rect(x, 0, x + strip, h, static_cast<int32_t>(int64_t{x} * 255 / w));
            break;
        }
        default:
            break;  // no such pattern: the mask stays 0
    }
}

void step_transition() {
    TransitionState& t = transitions;
    if (t.kind == 0) return;
    const int32_t steps = 1 + std::max(frame_state.skipped_frames, 0);
    dxlib_set_draw_blend_mode(kBlendAlpha, 255);
    bool done = false;
    switch (t.kind) {
        case TRANSITION_MASK_FADE:
            if (t.time <= 0) {
                done = true;
                break;
            }
            done = count_down_time();
            draw_rule_blend(255 - timed_level(), SOFT_EDGE);
            break;
        case TRANSITION_TIMED_FADE:
            if (t.time <= 0) {
                done = true;
                break;
            }
            done = count_down_time();
            dxlib_set_draw_blend_mode(kBlendAlpha, timed_level());
            dxlib_draw_graph(frame_state.letterbox_x, frame_state.letterbox_y, t.capture, 0);
            break;
        default:
            done = step_kind(kind_row(t.kind), t.kind, steps);
            break;
    }
    dxlib_set_draw_blend_mode(kBlendAlpha, 255);
    if (done) end_transition();
}

void end_transition() {
    TransitionState& t = transitions;
    t.kind = 0;
    t.effect_running = 0;
    if (t.capture != -1) dxlib_delete_graph(t.capture);
    t.capture = -1;
    system_word(S_WIPE_SPEED) = 0;
}

void wait_transition_end() {
    while (transitions.effect_running != 0) {
        // Nothing left that would end the effect: waiting would never return.
        if (transitions.kind == 0 && renderer.movie_graph == -1 && quake.count == 0) return;
        update_sound();
        draw_screen();
        dxlib_screen_flip();
        int32_t& count = frame_state.frame_counter;
        count = count == INT32_MAX ? 0 : count + 1;
    }
}

}  // namespace vesk
