/*
 * Shows the background, the zoomed background and the overlay layer, with all their state kept in
 * `layers`, the script's system words and the background part slots of `picture_store`.
 * set_background reads a name as one of three kinds. A name starting with 'S' is a solid colour. A
 * name starting with '#' is a definition: a base picture followed by part lines. Any other name is
 * a plain picture. The word S_ZOOM_MODE steers the zoom: 0 off, 1 armed, 2 active, 3 to be
 * cleared. set_background builds the zoom picture when the mode is 1 or 2, and set_background_zoom
 * plans a move as per-frame steps. Each draw_background_layer call advances that move by one frame
 * and draws either the stretched zoom graph or the normal graph with its parts.
 */
#include "scene/layers.h"

#include <utility>

#include "data/archive_images.h"
#include "platform/graphs.h"
#include "platform/sjis.h"
#include "platform/soft_image.h"
#include "scene/image_ops.h"
#include "scene/message_text.h"
#include "scene/picture_store.h"
#include "scene/rule_sets.h"
#include "scene/transitions.h"
#include "screens/cg_registry.h"
#include "screens/game_hooks.h"
#include "script/fields.h"
#include "script/held_int.h"
#include "script/variables.h"
#include "shell/diagnostics.h"
#include "shell/frame_state.h"

namespace vesk {

LayerState layers;

namespace {

// Lines of a '#' definition after its name: at most 10, up to the next '#' line.
constexpr int32_t DEFINITION_LINES = 10;

// Reads one hex digit, uppercase only, and scales it by 16. For example 'F' gives 240 and '8'
// gives 128. A missing position or any other character gives 255, so parse_rgb_hex3("F0") yields
// 0xF000FF.
int32_t colour_channel(std::string_view text, size_t i) {
    if (i >= text.size()) return 255;
    const char c = text[i];
    if (c >= '0' && c <= '9') return (c - '0') * 16;
    if (c >= 'A' && c <= 'F') return (c - 'A' + 10) * 16;
    return 255;
}

// Only the graph is deleted; the soft image stays with the caller, which may still use or free it.
void replace_graph(int32_t& graph, int32_t soft_image) {
    dxlib_delete_graph(graph);
    graph = dxlib_create_graph_from_soft_image(soft_image);
}

// The handle becomes -1 so the `== -1` checks elsewhere see no picture.
void delete_image(int32_t& image) {
    dxlib_delete_soft_image(image);
    image = -1;
}

bool ends_with_mark(std::string_view name) {
    return ends_with_ignore_case(name, "_");
}

// With the word V_MARK_SEEN_NAMES set, one trailing '_' is cut, so "BG01_" becomes "BG01". With
// the word clear, the line is kept whole.
std::string drop_mark(std::string_view line) {
    if (vars.v_vars[V_MARK_SEEN_NAMES] != 0 && ends_with_mark(line))
        return std::string(line.substr(0, line.size() - 1));
    return std::string(line);
}

void report_missing_definition(std::string_view n) {
    // "GRA:" + N + " がない"
    report_script_error(report_runtime, "GRA:" + std::string(n) + " \x82\xaa\x82\xc8\x82\xa2");
}

// The lines of the definition named `n` in the background rule set, or false when it is not
// there. Empty lines stay in the list as empty texts (their part position is skipped).
bool definition_lines(std::string_view n, std::vector<std::string>& out) {
    return find_rule_definition(rule_sets.background_rules, n, DEFINITION_LINES, out);
}

int32_t game_width() {
    return frame_state.game_width;
}
int32_t game_height() {
    return frame_state.game_height;
}

// Entry 0 of the large-picture cache becomes `name` with a copy of the zoom picture.
void store_zoom_in_cache(std::string_view name, int32_t width, int32_t height) {
    // Entry 0 is overwritten in place, without shifting the others. It gets a separate copy, so
    // parts later blended onto the zoom picture do not reach the cache.
    LargeBackgroundEntry& e = layers.zoom.cache[0];
    delete_image(e.soft_image);
    e.soft_image = duplicate_image(layers.zoom.picture);
    e.name = std::string(name);
    e.width = width;
    e.height = height;
}

// The large-picture cache look-up of the zoom path for a picture when a zoom picture exists:
// false when the picture cannot be loaded (the zoom picture is gone then).
bool zoom_cache_lookup(const std::string& n) {
    // On a hit, the cached picture is copied onto the zoom picture and swapped into entry 0, so
    // only those two entries change places. Empty names never match.
    auto& cache = layers.zoom.cache;
    for (int i = 0; i < LARGE_BACKGROUND_CACHE_SIZE; ++i) {
        if (cache[i].name.empty() || cache[i].name != n) continue;
        blit_image(layers.zoom.picture, 0, 0, cache[i].soft_image);
        system_word(S_ZOOM_WIDTH) = cache[i].width;
        system_word(S_ZOOM_HEIGHT) = cache[i].height;
        std::swap(cache[i], cache[0]);
        return true;
    }
    // On a miss, the last entry's picture is deleted and the rest move down one, so the least
    // recently used picture is dropped.
    delete_image(cache[LARGE_BACKGROUND_CACHE_SIZE - 1].soft_image);
    for (int i = LARGE_BACKGROUND_CACHE_SIZE - 1; i > 0; --i)
        cache[i] = std::move(cache[i - 1]);
    LargeBackgroundEntry& e = cache[0];
    // Clears whatever the move left in entry 0 before it is filled.
    e = LargeBackgroundEntry{};
    e.soft_image = load_archive_image(n);
    if (e.soft_image == -1) {
        delete_image(layers.zoom.picture);
        return false;
    }
    e.name = n;
    int w = 0, h = 0;
    dxlib_get_soft_image_size(e.soft_image, &w, &h);
    // If the new picture has the size held in the zoom size words, the existing zoom picture is
    // reused by copying into it. Otherwise that picture is replaced by a copy sized to the new
    // one.
    if (w == system_word(S_ZOOM_WIDTH) && h == system_word(S_ZOOM_HEIGHT)) {
        blit_image(layers.zoom.picture, 0, 0, e.soft_image);
    } else {
        delete_image(layers.zoom.picture);
        layers.zoom.picture = duplicate_image(e.soft_image);
    }
    e.width = w;
    e.height = h;
    system_word(S_ZOOM_WIDTH) = w;
    system_word(S_ZOOM_HEIGHT) = h;
    return true;
}

// done: the zoom picture was updated. stop: a missing definition was reported. normal:
// set_background carries on with its usual code.
enum class ZoomPath { done, normal, stop };

// A new background while the zoom is active: the picture goes into the zoom picture and the
// normal layer stays as it was.
ZoomPath zoom_background(const std::string& n, int32_t transition) {
    // The zoom graph is remade at the end only on the done path.
    dxlib_delete_graph(layers.zoom.graph);
    layers.zoom.graph = -1;
    // A solid colour ends the zoom. clear_background_cache zeroes S_ZOOM_MODE too, so the normal
    // path shows the colour unzoomed.
    if (n[0] == 'S') {
        clear_background_cache();
        return ZoomPath::normal;
    }
    if (n[0] == '#') {
        std::vector<std::string> lines;
        if (!definition_lines(n, lines)) {
            report_missing_definition(n);
            return ZoomPath::stop;
        }
        for (size_t j = 0; j < lines.size(); ++j) {
            const std::string& line = lines[j];
            if (line.empty()) continue;
            if (j == 0) {
                if (layers.zoom.picture == -1) {
                    layers.zoom.picture = load_archive_image(line);
                    if (layers.zoom.picture == -1) return ZoomPath::normal;
                }
                if (!zoom_cache_lookup(line)) return ZoomPath::normal;
                continue;
            }
            const std::string name = get_list_field(line, 0);
            if (name.empty()) continue;
            int32_t w = 0, h = 0;
            const int32_t part = load_graphic(name, &w, &h);
            alpha_blend_image(layers.zoom.picture, get_list_field_pixels(line, 1),
                              get_list_field_pixels(line, 2), part);
        }
    } else if (layers.zoom.picture == -1) {
        layers.zoom.picture = load_archive_image(n);
        if (layers.zoom.picture == -1) return ZoomPath::normal;
    } else if (!zoom_cache_lookup(n)) {
        return ZoomPath::normal;
    }
    layers.zoom.graph = dxlib_create_graph_from_soft_image(layers.zoom.picture);
    if (transition >= 0) start_transition(transition);
    return ZoomPath::done;
}

// The layer's graph made from `image`. A handed-over graph shows no picture of ours, so the
// callers replace it even when `image` is the picture the layer showed before it.
void show_background_graph_of(int32_t image) {
    replace_graph(layers.background.graph, image);
    layers.background.handed_over = false;
}

void flush_background_parts() {
    get_background_part("");
}

}  // namespace

int32_t parse_rgb_hex3(std::string_view text) {
    return colour_channel(text, 0) << 16 | colour_channel(text, 1) << 8 | colour_channel(text, 2);
}

void clear_background_cache() {
    delete_image(layers.zoom.picture);
    dxlib_delete_graph(layers.zoom.graph);
    layers.zoom.graph = -1;
    for (LargeBackgroundEntry& e : layers.zoom.cache) {
        delete_image(e.soft_image);
        e.name.clear();
        e.width = e.height = 0;
    }
    for (int w = S_ZOOM_MODE; w <= S_ZOOM_CENTRE_Y; ++w)
        system_word(w) = 0;
}

void set_background(std::string_view name_in, int32_t transition) {
    // The caller may pass a view of bg_name itself, which is replaced below.
    const std::string name(name_in);
    // The filtered name n chooses the kind and the picture. bg_name and mark_cg_seen use the name
    // as given.
    const std::string n = filter_graphic_name(name);
    BackgroundLayer& bg = layers.background;
    bg.bg_name = name;
    // An empty name only records the empty name; the pictures shown stay.
    if (name.empty()) return;
    delete_image(bg.solid_picture);
    mark_cg_seen(name);

    if (system_word(S_ZOOM_MODE) == 2) {
        switch (zoom_background(n, transition)) {
            case ZoomPath::done:
            case ZoomPath::stop:
                return;
            case ZoomPath::normal:
                break;
        }
    }

    // Old parts are forgotten; only the '#' path sets a count again.
    bg.part_count = 0;
    int32_t width = 0, height = 0;
    std::string base_name = n;
    // "S" plus three hex digits is an opaque colour; a fifth character is ignored here. For
    // example "SF80" gives rgb 0xF08000, filled as R 240, G 128, B 0, alpha 255.
    if (n[0] == 'S' && (n.size() == 4 || n.size() == 5)) {
        const int32_t rgb = parse_rgb_hex3(std::string_view(n).substr(1, 3));
        bg.solid_picture = dxlib_make_xrgb_soft_image(game_width(), game_height());
        dxlib_fill_soft_image(bg.solid_picture, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF, 255);
        if (bg.solid_picture != bg.source_picture) {
            flush_background_parts();
            show_background_graph_of(bg.solid_picture);
        }
        bg.source_picture = bg.solid_picture;
        // A solid colour has no picture size of its own: an armed zoom takes the screen's.
        width = game_width();
        height = game_height();
    } else if (n[0] == '#') {
        std::vector<std::string> lines;
        if (!definition_lines(n, lines)) {
            report_missing_definition(n);
            return;
        }
        // A line j > 0 fills part slot j - 1 and raises part_count to j. For base, "", "P1,10,20"
        // this gives slot 0 = -1, slot 1 = P1's slot and part_count 2.
        for (size_t j = 0; j < lines.size(); ++j) {
            if (lines[j].empty()) {
                // A skipped position shows no part rather than one of an older background.
                if (j > 0) bg.part_slots[j - 1] = -1;
                continue;
            }
            const std::string line = drop_mark(lines[j]);
            if (j == 0) {
                base_name = line;
                const int32_t image = load_graphic(line, &width, &height);
                // The graph is remade for a different picture, after a hand-over, or while
                // S_COLOUR_FILTER is nonzero, even for the same picture. This path does not call
                // flush_background_parts.
                if (image != bg.source_picture || bg.handed_over ||
                    system_word(S_COLOUR_FILTER) != 0) {
                    show_background_graph_of(image);
                    bg.source_picture = image;
                }
                continue;
            }
            const std::string part = get_list_field(line, 0);
            const int32_t slot = part.empty() ? -1 : get_background_part(part);
            bg.part_slots[j - 1] = slot;
            bg.part_count = static_cast<int32_t>(j);
            if (slot != -1) {
                PartCacheSlot& s = picture_store.background_parts.slots[slot];
                // The positions are kept on the shared part slot, which draw_background_layer and
                // the zoom build both read.
                s.x = get_list_field_pixels(line, 1);
                s.y = get_list_field_pixels(line, 2);
            }
        }
    } else {
        const int32_t image = load_graphic(n, &width, &height);
        if (image != bg.source_picture || bg.handed_over) {
            flush_background_parts();
            show_background_graph_of(image);
        }
        bg.source_picture = image;
        // With the picture missing the size is 0, and an armed or active zoom moves to mode 3 so
        // the switch below clears it.
        if (image == -1) {
            width = height = 0;
            if (system_word(S_ZOOM_MODE) != 0) system_word(S_ZOOM_MODE) = 3;
        }
    }

    // In modes 1 and 2 the zoom becomes active. A 0,0 centre becomes the picture's middle in units
    // of 1/256 pixel: 800 x 600 gives 102400, 76800. The zoom picture is the base with its parts
    // blended on, and it is stored as cache entry 0.
    switch (system_word(S_ZOOM_MODE)) {
        case 1:
        case 2: {
            system_word(S_ZOOM_MODE) = 2;
            if (system_word(S_ZOOM_CENTRE_X) == 0 && system_word(S_ZOOM_CENTRE_Y) == 0) {
                system_word(S_ZOOM_CENTRE_X) = (width / 2) << 8;
                system_word(S_ZOOM_CENTRE_Y) = (height / 2) << 8;
            }
            system_word(S_ZOOM_WIDTH) = width;
            system_word(S_ZOOM_HEIGHT) = height;
            system_word(S_ZOOM_FRAMES) = 0;
            delete_image(layers.zoom.picture);
            dxlib_delete_graph(layers.zoom.graph);
            layers.zoom.picture = duplicate_image(bg.source_picture);
            for (int32_t i = 0; i < bg.part_count; ++i) {
                if (bg.part_slots[i] == -1) continue;
                const PartCacheSlot& s = picture_store.background_parts.slots[bg.part_slots[i]];
                alpha_blend_image(layers.zoom.picture, s.x, s.y, s.soft_image);
            }
            store_zoom_in_cache(base_name, width, height);
            layers.zoom.graph = dxlib_create_graph_from_soft_image(layers.zoom.picture);
            break;
        }
        case 3:
            clear_background_cache();
            break;
        default:
            break;
    }
    if (transition >= 0) start_transition(transition);
}

// The layer takes the graph and deletes it when the next graph replaces it. handed_over makes the
// next set_background remake the graph even for the same picture.
void hand_over_background_graph(int32_t graph) {
    BackgroundLayer& bg = layers.background;
    dxlib_delete_graph(bg.graph);
    bg.graph = graph;
    bg.handed_over = true;
}

void set_background_zoom(int32_t zoom, int32_t time, int32_t x, int32_t y) {
    int32_t& mode = system_word(S_ZOOM_MODE);
    // Turning the zoom off only moves an armed or active zoom to mode 3 and empties the cache
    // entries. The zoom picture and graph stay until set_background clears them.
    if (zoom == 0) {
        if (mode != 0) mode = 3;
        for (LargeBackgroundEntry& e : layers.zoom.cache) {
            delete_image(e.soft_image);
            e.name.clear();
        }
        return;
    }
    // With no time and no active zoom, this only arms the zoom: the centre and target are set at
    // once and the next set_background builds the picture. The zoom value works out as 1000 for
    // original size, because draw_background_layer divides by 1000.
    if (time == 0 && mode != 2) {
        system_word(S_ZOOM_CENTRE_X) = system_word(S_ZOOM_TARGET_X) = x << 8;
        system_word(S_ZOOM_CENTRE_Y) = system_word(S_ZOOM_TARGET_Y) = y << 8;
        system_word(S_ZOOM) = zoom << 8;
        mode = 1;
        return;
    }
    // A 0,0 position on an active zoom keeps the current centre.
    if (x == 0 && y == 0 && mode == 2) {
        x = system_word(S_ZOOM_CENTRE_X) >> 8;
        y = system_word(S_ZOOM_CENTRE_Y) >> 8;
    }
    // A move still running ends at its target, and the new one starts from there.
    if (system_word(S_ZOOM_FRAMES) != 0) {
        system_word(S_ZOOM_CENTRE_X) = system_word(S_ZOOM_TARGET_X);
        system_word(S_ZOOM_CENTRE_Y) = system_word(S_ZOOM_TARGET_Y);
    }
    // A refresh rate the display did not report reads as 60 Hz; a frame is at least 1 ms.
    int32_t rate = system_word(S_REFRESH_RATE);
    if (rate < 2) rate = 60;
    // At 60 Hz a frame is 16 ms, so time 500 gives 31 frames; at 144 Hz a frame is 6 ms.
    int32_t frame_ms = 1000 / rate;
    if (frame_ms < 1) frame_ms = 1;
    const int32_t frames = time / frame_ms;
    system_word(S_ZOOM_TARGET_X) = x << 8;
    system_word(S_ZOOM_TARGET_Y) = y << 8;
    // While skipping, or with fewer than 2 frames, the zoom jumps straight to its end.
    if (message_text.skip_active != 0 || frames < 2) {
        system_word(S_ZOOM_CENTRE_X) = x << 8;
        system_word(S_ZOOM_CENTRE_Y) = y << 8;
        system_word(S_ZOOM) = zoom << 8;
        system_word(S_ZOOM_FRAMES) = 0;
        return;
    }
    // The words may hold anything a save or a script left in them: differences in 64 bits.
    system_word(S_ZOOM_STEP_X) =
        held_to_int32((int64_t{x} * 256 - system_word(S_ZOOM_CENTRE_X)) / frames);
    system_word(S_ZOOM_STEP_Y) =
        held_to_int32((int64_t{y} * 256 - system_word(S_ZOOM_CENTRE_Y)) / frames);
    system_word(S_ZOOM_STEP) = held_to_int32((int64_t{zoom} * 256 - system_word(S_ZOOM)) / frames);
    system_word(S_ZOOM_FRAMES) = frames;
}

void set_overlay_layer(std::string_view name_in, int32_t transition) {
    const std::string name(name_in);  // may be a view of overlay_name itself
    OverlayLayer& ov = layers.overlay;
    ov.overlay_name = name;
    // An empty name or "OFF" removes the overlay.
    if (name.empty() || name == "OFF") {
        dxlib_delete_graph(ov.graph);
        ov.graph = -1;
        start_transition(transition);
        return;
    }
    // "S" plus RGB plus an alpha digit: "S00F8" gives blue 240 with alpha 128. The picture is one
    // with alpha, unlike the opaque background colour, and only its graph is kept.
    if (name.size() == 5 && name[0] == 'S') {
        const int32_t rgb = parse_rgb_hex3(name.substr(1, 3));
        const int32_t picture = dxlib_make_soft_image(game_width(), game_height());
        dxlib_fill_soft_image(picture, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF,
                              colour_channel(name, 4));
        replace_graph(ov.graph, picture);
        dxlib_delete_soft_image(picture);
    } else {
        int32_t w = 0, h = 0;
        const int32_t picture = load_graphic(name, &w, &h);
        // A picture that cannot be loaded keeps the previous overlay graph and starts no
        // transition.
        if (picture == -1) return;
        replace_graph(ov.graph, picture);
    }
    if (transition >= 0) start_transition(transition);
}

void draw_background_layer(int32_t ox, int32_t oy) {
    const int32_t mode = system_word(S_ZOOM_MODE);
    // Each call is one frame of a running move. Mode 3 keeps drawing the zoom until set_background
    // clears it.
    if (mode == 2 || mode == 3) {
        // A count below 0 (a save's or a script's) has no steps left; the steps may be any
        // number, so the words wrap as the scripts' arithmetic does.
        if (system_word(S_ZOOM_FRAMES) > 0) {
            const auto step = [](int word, int step_word) {
                system_word(word) =
                    static_cast<int32_t>(int64_t{system_word(word)} + system_word(step_word));
            };
            step(S_ZOOM_CENTRE_X, S_ZOOM_STEP_X);
            step(S_ZOOM_CENTRE_Y, S_ZOOM_STEP_Y);
            step(S_ZOOM, S_ZOOM_STEP);
            // On the last frame the centre snaps to its target; the zoom value keeps what the
            // steps reached.
            if (--system_word(S_ZOOM_FRAMES) == 0) {
                system_word(S_ZOOM_CENTRE_X) = system_word(S_ZOOM_TARGET_X);
                system_word(S_ZOOM_CENTRE_Y) = system_word(S_ZOOM_TARGET_Y);
            }
        }
        const int64_t cx = system_word(S_ZOOM_CENTRE_X) >> 8;
        const int64_t cy = system_word(S_ZOOM_CENTRE_Y) >> 8;
        const int64_t z = system_word(S_ZOOM) >> 8;
        const int64_t hw = game_width() / 2;
        const int64_t hh = game_height() / 2;
        // Picture point p maps to ox + (p - c) x z / 1000 + half the screen. On an 800-wide screen
        // with c 400, z 2000 and width 800, x1 is -400 and x2 is 1200: the picture is doubled
        // around the screen's centre.
        const int64_t x1 = ox + (0 - cx) * z / 1000 + hw;
        const int64_t y1 = oy + (0 - cy) * z / 1000 + hh;
        const int64_t x2 = ox + (system_word(S_ZOOM_WIDTH) - cx) * z / 1000 + hw;
        const int64_t y2 = oy + (system_word(S_ZOOM_HEIGHT) - cy) * z / 1000 + hh;
        // Bilinear drawing is set only for this stretched draw, and the previous mode is put back.
        const int previous = draw_state.draw_mode;
        dxlib_set_draw_mode(kDrawModeBilinear);
        dxlib_draw_extend_graph(held_to_int32(x1), held_to_int32(y1), held_to_int32(x2),
                                held_to_int32(y2), layers.zoom.graph, 0);
        dxlib_set_draw_mode(previous);
        return;
    }
    BackgroundLayer& bg = layers.background;
    if (bg.graph != -1 && dxlib_draw_graph(ox, oy, bg.graph, 0) == -1) {
        // "描画エラー:"
        report_script_error(report_runtime,
                            "\x95\x60\x89\xe6\x83\x47\x83\x89\x81\x5b:" + bg.bg_name);
    }
    // BACKGROUND_PART_MAX bounds the loop too, since part_count is only as good as the definition
    // that set it.
    for (int32_t i = 0; i < bg.part_count && i < BACKGROUND_PART_MAX; ++i) {
        const int32_t slot = bg.part_slots[i];
        if (slot == -1) continue;
        PartCacheSlot& s = picture_store.background_parts.slots[slot];
        const int32_t px = held_to_int32(int64_t{ox} + s.x), py = held_to_int32(int64_t{oy} + s.y);
        // Only a named part whose draw failed is fetched again. Its picture is reloaded, life is
        // reset to 9, its size changes only on success, and it is drawn once more without a
        // further check.
        if (dxlib_draw_graph(px, py, s.graph, 1) != -1 || s.name.empty()) continue;
        // "描画リトライ:" - the part's graph was lost; fetch the picture again.
        report_script_error(report_runtime,
                            "\x95\x60\x89\xe6\x83\x8a\x83\x67\x83\x89\x83\x43:" + s.name);
        int32_t w = 0, h = 0;
        const int32_t image = load_graphic(s.name, &w, &h);
        s.soft_image = image;
        s.life = 9;
        if (image != -1) {
            s.width = w;
            s.height = h;
        }
        replace_graph(s.graph, image);
        dxlib_draw_graph(px, py, s.graph, 1);
    }
}

void draw_overlay_layer(int32_t ox, int32_t oy) {
    if (layers.overlay.graph != -1) dxlib_draw_graph(ox, oy, layers.overlay.graph, 1);
}

}  // namespace vesk
