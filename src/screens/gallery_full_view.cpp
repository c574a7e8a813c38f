/*
 * Shows one gallery item's pictures full screen, taking one list field of the item's text after
 * another. Marks inside a field's name choose how it is shown. An arrow mark scrolls the picture
 * across the screen, the fit and wide marks zoom it, and a plain name grows from the item's box to
 * full screen over 16 frames. advance_cg_full_view finds the next shown field and loads it through
 * load_cg_variant_picture, which can also assemble a picture from a background rule block;
 * draw_full_view then draws each frame from the state they leave in viewer.full.
 */
#include "screens/gallery_viewer_internal.h"

#include <string>
#include <vector>

#include "platform/graphs.h"
#include "platform/sjis.h"
#include "platform/soft_image.h"
#include "scene/image_ops.h"
#include "scene/picture_store.h"
#include "scene/rule_sets.h"
#include "screens/cg_registry.h"
#include "script/fields.h"
#include "shell/frame_state.h"

namespace vesk {

namespace {

constexpr std::string_view kMarkUp = "\x81\xaa";     // ↑
constexpr std::string_view kMarkDown = "\x81\xab";   // ↓
constexpr std::string_view kMarkRight = "\x81\xa8";  // →
constexpr std::string_view kMarkLeft = "\x81\xa9";   // ←
constexpr std::string_view kMarkFit = "\x81\xa0";    // □
constexpr std::string_view kMarkWide = "\x81\x9d";   // ◎

// Removes the first occurrence of a double-byte mark; true when there was one.
bool take_mark(std::string& name, std::string_view mark) {
    // Steps by whole characters, so a mark is never matched across the middle of a double-byte
    // character.
    for (size_t i = 0; i < name.size(); i += char_length(name, i)) {
        if (name.compare(i, mark.size(), mark) == 0) {
            name.erase(i, mark.size());
            return true;
        }
    }
    return false;
}

}  // namespace

void close_full_view() {
    free_graph(viewer.full.graph);
    // Growth 0 marks the view as closed.
    viewer.full.growth = 0;
}

void open_full_view(int32_t item) {
    viewer.full.zoom_x = viewer.full.zoom_y = 0;
    viewer.full.zoom_factor = 0;
    viewer.full.growth = 1;
    viewer.full.item = item;
    // Looping views keep the field they were on; other views restart at the first variant.
    if (!view().loop) viewer.full.field = first_variant_field();
    advance_cg_full_view();
}

void draw_full_view() {
    CgFullView& f = viewer.full;
    const int32_t W = frame_state.game_width, H = frame_state.game_height;
    const int32_t ox = frame_state.letterbox_x, oy = frame_state.letterbox_y;
    const int32_t w = f.width, h = f.height;
    // Direction 0 is the plain grow-in, so neither scrolling nor zoom applies.
    if (f.scroll_direction == 0) {
        if (f.growth < 16) ++f.growth;
        const int32_t t = f.growth;
        const ViewPoint p =
            f.item >= 0 && f.item < VIEW_ITEM_COUNT ? view().item_positions[f.item] : ViewPoint{};
        const int32_t tw = view().box_width, th = view().box_height;
        // The rectangle moves from the item box at t 0 to the whole game area at t 16, where the
        // left edge is 0 and the right edge is W.
        dxlib_draw_extend_graph(ox + (16 - t) * p.x / 16, oy + (16 - t) * p.y / 16,
                                ox + (W - p.x - tw) * t / 16 + p.x + tw,
                                oy + (H - p.y - th) * t / 16 + p.y + th, f.graph, 0);
        return;
    }
    if (f.zoom_mode != 0) {
        // Zoom is in thousandths, so 1000 draws the picture at its own size.
        const int32_t z = f.zoom_factor;
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        // Each pass nudges the centre point one pixel until all four edges cover the screen,
        // stopping after 500 passes; left and top gaps are corrected before right and bottom ones.
        for (int32_t i = 0; i < 500; ++i) {
            left = static_cast<int32_t>(int64_t{z} * -f.zoom_x / 1000) + W / 2;
            top = static_cast<int32_t>(int64_t{z} * -f.zoom_y / 1000) + H / 2;
            right = static_cast<int32_t>(int64_t{w - f.zoom_x} * z / 1000) + W / 2;
            bottom = static_cast<int32_t>(int64_t{h - f.zoom_y} * z / 1000) + H / 2;
            if (left >= 1)
                ++f.zoom_x;
            else if (top >= 1)
                ++f.zoom_y;
            else if (right < W)
                --f.zoom_x;
            else if (bottom < H)
                --f.zoom_y;
            else
                break;
        }
        dxlib_draw_extend_graph(ox + left, oy + top, ox + right, oy + bottom, f.graph, 0);
        return;
    }
    // A scroll picture not yet started draws nothing.
    if (f.scroll_phase == 0) return;
    int32_t x = 0, y = 0;
    const int32_t n = f.scroll_step;
    bool end = f.scroll_phase == 2;
    switch (f.scroll_direction) {
        case 1:
            // The up mark starts with the picture's bottom on the screen's bottom and moves it
            // down 4 pixels a frame until its top reaches 0, so H 600 and height 900 take 75
            // frames.
            y = H + 4 * n - h;
            if (end || y >= 0) y = 0, end = true;
            break;
        case 2:
            // Horizontal scrolls move 8 pixels a frame, twice the vertical speed.
            x = W + 8 * n - w;
            if (end || x >= 0) x = 0, end = true;
            break;
        case 3:
            y = -4 * n;
            // The down and left marks run the other way, from the top or left edge toward the far
            // edge.
            if (end || y <= H - h) y = H - h, end = true;
            break;
        case 4:
            x = -8 * n;
            if (end || x <= W - w) x = W - w, end = true;
            break;
        default:
            break;
    }
    // Phase 2 holds the end position on later frames.
    if (end)
        f.scroll_phase = 2;
    else
        ++f.scroll_step;
    dxlib_draw_graph(ox + x, oy + y, f.graph, 0);
}

int32_t load_cg_variant_picture(std::string_view name) {
    CgFullView& f = viewer.full;
    free_graph(f.graph);
    // Returns 1 for an empty name or one that cg_variant_seen rejects, with the old graph already
    // freed.
    if (name.empty() || !cg_variant_seen(name)) return 1;
    // A name starting with '#' is looked up case-insensitively as a block in the background rules;
    // its following non-empty lines, up to the next '#' line, make the picture.
    if (name[0] == '#') {
        const std::vector<std::string>& set = rule_sets.background_rules.items;
        size_t line = 0;
        while (line < set.size() && !equals_ignore_case(set[line], name))
            ++line;
        if (line >= set.size()) return 1;
        int32_t base = -1, w = 0, h = 0;
        int32_t taken = 0;
        // Only the first three lines are used: the first is the base picture, and the rest are
        // blended onto it at the pixel offsets in fields 1 and 2.
        for (size_t k = line + 1; k < set.size() && taken < 3; ++k) {
            const std::string& text = set[k];
            if (!text.empty() && text[0] == '#') break;
            if (text.empty()) continue;
            ++taken;
            if (base < 0) {
                ViewerPicture p = load_own_copy(get_list_field(text, 0));
                if (p.soft_image < 0) break;
                base = p.soft_image;
                w = p.width;
                h = p.height;
                continue;
            }
            const int32_t part =
                load_graphic(to_upper_sjis(get_list_field(text, 0)), nullptr, nullptr);
            blend_onto(base, get_list_field_pixels(text, 1), get_list_field_pixels(text, 2), part);
        }
        if (base < 0) return 1;
        f.graph = dxlib_create_graph_from_soft_image(base);
        f.width = w;
        f.height = h;
        // The base soft image is dropped once the graph exists.
        dxlib_delete_soft_image(base);
        return 0;
    }
    int32_t w = 0, h = 0;
    const int32_t soft = load_graphic(to_upper_sjis(name), &w, &h);
    if (soft >= 0) {
        // Width and height come from the soft image when one was loaded.
        dxlib_get_soft_image_size(soft, &w, &h);
        f.graph = dxlib_create_graph_from_soft_image(soft);
    }
    f.width = w;
    f.height = h;
    return 0;
}

void advance_cg_full_view() {
    CgFullView& f = viewer.full;
    const ViewDefinition& v = view();
    if (f.item < 0 || f.item >= VIEW_ITEM_COUNT) return;
    const std::string& list = current_page().items[f.item].text;
    // Views whose header holds pictures never show field 0.
    if (v.header_has_pictures && f.field == 0) f.field = 1;
    for (;;) {
        std::string name = get_list_field(list, f.field);
        f.scroll_direction = 0;
        // An empty field ends the list: looping views go back to the first variant field, while
        // others close and refresh the hover state.
        if (name.empty()) {
            if (v.loop) {
                f.field = first_variant_field();
            } else {
                close_full_view();
                viewer_on_mouse_move();
            }
            return;
        }
        f.zoom_mode = 0;
        const std::string_view arrows[4] = {kMarkUp, kMarkDown, kMarkRight, kMarkLeft};
        for (int32_t d = 0; d < 4; ++d)
            if (take_mark(name, arrows[d])) f.scroll_direction = d + 1;
        if (take_mark(name, kMarkFit)) f.zoom_mode = 1;
        if (take_mark(name, kMarkWide)) f.zoom_mode = 2;
        // A scroll variant takes three calls: the first loads it and starts scrolling, the second
        // jumps it to its end, and the third moves on to the next field.
        if (f.scroll_direction != 0) {
            if (!cg_variant_seen(name)) {
                ++f.field;
                continue;
            }
            if (f.scroll_phase == 0) {
                f.scroll_step = 0;
                load_cg_variant_picture(name);
                f.scroll_phase = 1;
                return;
            }
            if (f.scroll_phase == 1) {
                f.scroll_phase = 2;
                return;
            }
            f.scroll_phase = 0;
            ++f.field;
            continue;
        }
        ++f.field;
        // The field advances before loading, so a failed load moves on to the next field.
        if (f.zoom_mode != 0) {
            if (load_cg_variant_picture(name) != 0) continue;
            // Direction 6 keeps draw_full_view out of the grow-in path.
            f.scroll_direction = 6;
            // Zoom is set up only when none is kept from an earlier variant; wide fits the
            // picture's width to the screen, so W 800 and width 1600 give 500.
            if (f.zoom_factor == 0) {
                f.zoom_x = f.width / 2;
                f.zoom_y = f.height / 2;
                f.zoom_factor = f.zoom_mode == 2 && f.width > 0
                                    ? frame_state.game_width * 1000 / f.width
                                    : 1000;
            }
            if (f.zoom_mode == 1) f.zoom_factor = 1000;
            return;
        }
        // A plain variant that fails to load is skipped.
        if (load_cg_variant_picture(name) == 0) return;
    }
}

}  // namespace vesk
