#include "screens/gallery_viewer.h"

#include <algorithm>
#include <cstdio>

#include "platform/graphs.h"
#include "platform/sjis.h"
#include "platform/soft_image.h"
#include "platform/window_menu.h"
#include "scene/image_ops.h"
#include "scene/layers.h"
#include "scene/message_text.h"
#include "scene/picture_store.h"
#include "scene/rule_sets.h"
#include "scene/sound.h"
#include "scene/sprites.h"
#include "scene/transitions.h"
#include "scene/wady_stream.h"
#include "screens/backlog.h"
#include "screens/cg_registry.h"
#include "screens/screen_openers.h"
#include "screens/view_definition.h"
#include "script/calls.h"
#include "script/fields.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/debug_font.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "shell/screen_modes.h"

namespace vesk {

ViewerState viewer;

namespace {

constexpr std::string_view kMarkUp = "\x81\xaa";                   // ↑
constexpr std::string_view kMarkDown = "\x81\xab";                 // ↓
constexpr std::string_view kMarkRight = "\x81\xa8";                // →
constexpr std::string_view kMarkLeft = "\x81\xa9";                 // ←
constexpr std::string_view kMarkFit = "\x81\xa0";                  // □
constexpr std::string_view kMarkWide = "\x81\x9d";                 // ◎
constexpr std::string_view kNobody = "\x82\xc8\x82\xb5";           // なし
constexpr std::string_view kUnknown = "\x81\x48\x81\x48\x81\x48";  // ？？？

constexpr int32_t kDarkLayer = 17;

ViewDefinition& view() {
    return view_definition;
}

void character_control(int32_t id);

int32_t& svar(int32_t n) {
    return system_word(n);
}

bool valid_page(int32_t page) {
    return page >= 0 && page < VIEW_PAGE_COUNT;
}

ViewPage& current_page() {
    if (!valid_page(viewer.page)) viewer.page = 0;
    return view().pages[viewer.page];
}

void free_picture(ViewerPicture& p) {
    free_graph(p.graph);
    if (p.soft_image >= 0) dxlib_delete_soft_image(p.soft_image);
    p = ViewerPicture{};
}

void remake_graph(ViewerPicture& p) {
    free_graph(p.graph);
    if (p.soft_image >= 0) p.graph = dxlib_create_graph_from_soft_image(p.soft_image);
}

// Our own copy of a stored picture, alpha kept: the picture cache may drop its original.
ViewerPicture load_own_copy(std::string_view name) {
    ViewerPicture p;
    if (name.empty()) return p;
    int32_t w = 0, h = 0;
    int32_t src = load_graphic(to_upper_sjis(name), &w, &h);
    if (src < 0) return p;
    dxlib_get_soft_image_size(src, &w, &h);
    p.soft_image = dxlib_make_soft_image(w, h);
    if (p.soft_image < 0) return ViewerPicture{};
    blit_image(p.soft_image, 0, 0, src);
    p.width = w;
    p.height = h;
    return p;
}

int32_t first_variant_field() {
    return view().header_has_pictures ? 1 : 0;
}

bool item_clickable(const ViewItem& item, int32_t i) {
    return (item.state == ITEM_PARTLY_SEEN || item.state == ITEM_ALL_SEEN) &&
           view().item_positions[i].x >= 0;
}

bool in_rect(const ViewRect& r, int32_t x, int32_t y) {
    return r.left >= 0 && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Removes the first occurrence of a double-byte mark; true when there was one.
bool take_mark(std::string& name, std::string_view mark) {
    for (size_t i = 0; i < name.size(); i += char_length(name, i)) {
        if (name.compare(i, mark.size(), mark) == 0) {
            name.erase(i, mark.size());
            return true;
        }
    }
    return false;
}

void close_full_view() {
    free_graph(viewer.full.graph);
    viewer.full.growth = 0;
}

void blend_onto(int32_t dst, int32_t x, int32_t y, int32_t src) {
    if (dst >= 0 && src >= 0) alpha_blend_image_clipped(dst, x, y, src);
}

void draw_item_counts() {
    const ViewDefinition& v = view();
    const ViewPage& page = current_page();
    for (int32_t i = 0; i < VIEW_ITEM_COUNT; ++i) {
        const ViewItem& item = page.items[i];
        const ViewPoint pos = v.item_positions[i];
        if (item.state == ITEM_ABSENT || pos.x < 0) continue;
        char text[32];
        if (viewer.count_font.soft_image < 0) {
            std::snprintf(text, sizeof text, "%d/%d", item.seen, item.total);
            const int32_t len = static_cast<int32_t>(std::string_view(text).size());
            const int32_t x = v.count_style == 1 ? pos.x : pos.x + v.count_offset.x - 8 * len;
            const int32_t y = pos.y + v.count_offset.y;
            const uint32_t colour = item.seen == item.total ? 0xFFFFFFFFu : 0xFFC0C0C0u;
            for (int32_t dst : {viewer.base.soft_image, viewer.hover.soft_image}) {
                if (dst < 0) continue;
                if (v.count_font_size != 0)
                    draw_canvas_text(text, x, y, v.count_font_size, dst, colour);
                else
                    draw_debug_text(text, x, y, dst, colour, 8 * len + 16);
            }
        } else {
            std::snprintf(text, sizeof text, "%d:%d", item.seen, item.total);
            const int32_t len = static_cast<int32_t>(std::string_view(text).size());
            // Eleven cells stacked: '0'-'9' and ':'.
            const int32_t gw = viewer.count_font.width;
            const int32_t gh = viewer.count_font.height / 11;
            const int32_t x = v.count_style == 1 ? pos.x : pos.x + v.count_offset.x - len * gw;
            for (int32_t c = 0; c < len && viewer.base.soft_image >= 0; ++c)
                alpha_blend_image_rect(viewer.base.soft_image, x + c * gw, pos.y + v.count_offset.y,
                                       viewer.count_font.soft_image, 0, (text[c] - '0') * gh, gw,
                                       gh);
        }
    }
}

void recompute_hover() {
    viewer_on_mouse_move();
}

void change_page(int32_t page) {
    const int32_t count = view().page_count;
    if (count <= 0) return;
    if (page < 0) page = count - 1;
    if (page >= count) page = 0;
    viewer.page = page;
    build_viewer_page();
}

void play_track(int32_t track) {
    viewer.track = track;
    play_bgm(track);
}

void music_room_button(int32_t button) {
    const int32_t count = view().item_count;
    auto has_position = [&](int32_t t) {
        return t >= 1 && t <= VIEW_ITEM_COUNT && view().item_positions[t - 1].x >= 0;
    };
    switch (button) {
        case VIEW_NEXT: {
            int32_t t = viewer.track + 1;
            if (!has_position(t)) ++t;
            if (t > count) t = 1;
            play_track(t);
            break;
        }
        case VIEW_PREV: {
            int32_t t = viewer.track - 1;
            if (t < 1) t = count;
            if (!has_position(t)) --t;
            play_track(t);
            break;
        }
        case VIEW_EXIT:
            play_bgm(0);
            close_viewer();
            break;
        case VIEW_PAUSE:
            if (wady_stream.wady_playing == WADY_PLAYING)
                pause_wady_stream();
            else if (wady_stream.wady_playing == WADY_PAUSED)
                resume_wady_stream();
            break;
        case VIEW_PLAY:
            if (wady_stream.wady_playing == WADY_PLAYING)
                play_bgm(0);
            else if (wady_stream.wady_playing == WADY_PAUSED)
                resume_wady_stream();
            else
                play_track(viewer.track == 0 ? 1 : viewer.track);
            break;
        default:
            break;
    }
}

void add_end_recollection_item() {
    dxlib_add_menu_item(MENU_EXIT, MENU_END_RECOLLECTION);
}

void start_replay(std::string_view script, std::string_view label, bool keep) {
    clear_backlog();
    close_viewer();
    svar(S_SAVING_MODE) = 2;
    if (keep) {
        viewer.replay_block_depth = script_state.block_depth;
        viewer.replay_script = std::string(script);
        viewer.replay_label = std::string(label);
    }
    svar(S_WINDOW_SHOWN) = 0;
    jump_to_script(script, 1);
    if (!label.empty()) jump_to_label(label);
    set_background("S000", 2);
    if (keep) add_end_recollection_item();
}

void start_item_replay(const ViewItem& item) {
    const size_t dot = item.text.find('.');
    const std::string script = item.text.substr(0, dot);
    const std::string label = dot == std::string::npos ? "" : item.text.substr(dot + 1);
    start_replay(script, label, true);
}

void page_button(int32_t button) {
    switch (button) {
        case VIEW_NEXT:
            change_page(viewer.page + 1);
            break;
        case VIEW_PREV:
            change_page(viewer.page - 1);
            break;
        case VIEW_EXIT:
        case VIEW_BTN_SP1:
            close_viewer();
            break;
        case VIEW_HIDE:
            viewer.chars.hide = 1;
            break;
        case VIEW_BTN_SP2:
        case VIEW_BTN_SP3:
            start_replay("MONDIC", "000", false);
            break;
        default:
            break;
    }
}

void open_full_view(int32_t item) {
    viewer.full.zoom_x = viewer.full.zoom_y = 0;
    viewer.full.zoom_factor = 0;
    viewer.full.growth = 1;
    viewer.full.item = item;
    if (!view().loop) viewer.full.field = first_variant_field();
    advance_cg_full_view();
}

// Draws the rectangle of a control from the highlight picture at its own place.
void draw_highlight(int32_t graph, int32_t l, int32_t t, int32_t w, int32_t h, int32_t alpha) {
    const int32_t ox = frame_state.letterbox_x, oy = frame_state.letterbox_y;
    dxlib_set_draw_blend_mode(kBlendAlpha, alpha);
    dxlib_draw_rect_graph(ox + l, oy + t, l, t, w, h, graph, 1);
    dxlib_set_draw_blend_mode(kBlendNone, 255);
}

// One faded control: full while hovered, else fading out by `step` (0: at once).
void fade_control(int32_t graph, int32_t& fade, bool hovered, int32_t step, int32_t l, int32_t t,
                  int32_t w, int32_t h) {
    if (hovered) {
        fade = 16;
        draw_highlight(graph, l, t, w, h, 255);
        return;
    }
    if (fade <= 0) return;
    draw_highlight(graph, l, t, w, h, 16 * fade);
    fade = view().fade_type == 0 ? fade - step : 0;
    if (fade < 0) fade = 0;
}

void draw_full_view() {
    CgFullView& f = viewer.full;
    const int32_t W = frame_state.game_width, H = frame_state.game_height;
    const int32_t ox = frame_state.letterbox_x, oy = frame_state.letterbox_y;
    const int32_t w = f.width, h = f.height;
    if (f.scroll_direction == 0) {
        if (f.growth < 16) ++f.growth;
        const int32_t t = f.growth;
        const ViewPoint p =
            f.item >= 0 && f.item < VIEW_ITEM_COUNT ? view().item_positions[f.item] : ViewPoint{};
        const int32_t tw = view().box_width, th = view().box_height;
        dxlib_draw_extend_graph(ox + (16 - t) * p.x / 16, oy + (16 - t) * p.y / 16,
                                ox + (W - p.x - tw) * t / 16 + p.x + tw,
                                oy + (H - p.y - th) * t / 16 + p.y + th, f.graph, 0);
        return;
    }
    if (f.zoom_mode != 0) {
        const int32_t z = f.zoom_factor;
        int32_t left = 0, top = 0, right = 0, bottom = 0;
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
    if (f.scroll_phase == 0) return;
    int32_t x = 0, y = 0;
    const int32_t n = f.scroll_step;
    bool end = f.scroll_phase == 2;
    switch (f.scroll_direction) {
        case 1:
            y = H + 4 * n - h;
            if (end || y >= 0) y = 0, end = true;
            break;
        case 2:
            x = W + 8 * n - w;
            if (end || x >= 0) x = 0, end = true;
            break;
        case 3:
            y = -4 * n;
            if (end || y <= H - h) y = H - h, end = true;
            break;
        case 4:
            x = -8 * n;
            if (end || x <= W - w) x = W - w, end = true;
            break;
        default:
            break;
    }
    if (end)
        f.scroll_phase = 2;
    else
        ++f.scroll_step;
    dxlib_draw_graph(ox + x, oy + y, f.graph, 0);
}

void draw_page_view() {
    const ViewDefinition& v = view();
    const int32_t ox = frame_state.letterbox_x, oy = frame_state.letterbox_y;
    dxlib_draw_graph(ox, oy, viewer.base.graph, 0);
    if ((v.type == VIEWER_CG_GALLERY || v.type == VIEWER_RECOLLECTION) &&
        v.percent_position.x > 0) {
        if (v.total_position.x < 0) {
            draw_digit_number(v.total > 0 ? v.seen * 100 / v.total : 0, 3, v.percent_position.x,
                              v.percent_position.y);
        } else {
            const int32_t n = v.total < 10 ? 1 : v.total < 100 ? 2 : v.total < 1000 ? 3 : 4;
            draw_digit_number(v.seen, n, v.percent_position.x, v.percent_position.y);
            draw_digit_number(v.total, n, v.total_position.x, v.total_position.y);
        }
    }
    if (v.type == VIEWER_RECOLLECTION)
        dxlib_draw_graph(ox + v.caption_position.x, oy + v.caption_position.y, viewer.caption.graph,
                         1);
    if (viewer.full.growth != 0) {
        draw_full_view();
        return;
    }
    const int32_t hl = viewer.third.graph >= 0 ? viewer.third.graph : viewer.hover.graph;
    const ViewPage& page = current_page();  // keeps viewer.page inside the pages
    const ViewRect& cur = v.page_buttons[viewer.page];
    if (cur.left >= 0)
        draw_highlight(viewer.hover.graph, cur.left, cur.top, cur.right - cur.left,
                       cur.bottom - cur.top, 255);
    for (int32_t i = 0; i < VIEW_ITEM_COUNT; ++i) {
        const ViewPoint p = v.item_positions[i];
        if (!item_clickable(page.items[i], i) && viewer.item_fade[i] == 0) continue;
        fade_control(hl, viewer.item_fade[i], viewer.hovered == i + 1, 1, p.x, p.y, v.box_width,
                     v.box_height);
    }
    auto rects = [&](const ViewRect* r, int32_t count, int32_t* fades, int32_t first_id) {
        for (int32_t i = 0; i < count; ++i) {
            if (r[i].left < 0) continue;
            fade_control(hl, fades[i], viewer.hovered == first_id + i, 2, r[i].left, r[i].top,
                         r[i].right - r[i].left, r[i].bottom - r[i].top);
        }
    };
    rects(v.buttons, VIEW_BUTTON_COUNT, viewer.button_fade, VIEWER_ID_BUTTON);
    rects(v.page_buttons, VIEW_PAGE_COUNT, viewer.page_fade, VIEWER_ID_PAGE);
    rects(v.tabs, VIEW_TAB_COUNT, viewer.tab_fade, VIEWER_ID_TAB);
    if (v.type == VIEWER_MUSIC_ROOM && svar(S_MUSIC_NUMBER) != 0) {
        int32_t s = viewer.draw_counter % 64;
        if (s >= 32) s = 63 - s;
        const int32_t t = viewer.track - 1;
        if (t >= 0 && t < VIEW_ITEM_COUNT && v.item_positions[t].x >= 0)
            draw_highlight(viewer.hover.graph, v.item_positions[t].x, v.item_positions[t].y,
                           v.box_width, v.box_height, 8 * s);
        const ViewRect* b = wady_stream.wady_playing == WADY_PLAYING  ? &v.buttons[VIEW_PLAY]
                            : wady_stream.wady_playing == WADY_PAUSED ? &v.buttons[VIEW_PAUSE]
                                                                      : nullptr;
        if (b && b->left >= 0)
            draw_highlight(viewer.hover.graph, b->left, b->top, b->right - b->left,
                           b->bottom - b->top, 8 * s);
    }
}

}  // namespace

void build_viewer_page() {
    ViewDefinition& v = view();
    ViewPage& page = current_page();
    const std::string& source =
        !page.pictures.empty() || (!v.header_has_pictures && v.type != VIEWER_MUSIC_ROOM)
            ? page.pictures
            : v.pictures;
    free_picture(viewer.base);
    free_picture(viewer.hover);
    free_picture(viewer.third);
    viewer.base = load_own_copy(get_list_field(source, 0));
    viewer.hover = load_own_copy(get_list_field(source, 1));
    const std::string third = get_list_field(source, 2);
    if (!third.empty()) viewer.third = load_own_copy(third);
    if (viewer.view >= 0 && viewer.view < VIEWER_VIEW_MEMORY)
        viewer.last_page[viewer.view] = viewer.page;
    for (auto& f : viewer.item_fade)
        f = 0;
    for (auto& f : viewer.button_fade)
        f = 0;
    for (auto& f : viewer.page_fade)
        f = 0;
    for (auto& f : viewer.tab_fade)
        f = 0;

    if (v.header_has_pictures) {
        for (int32_t i = 0; i < VIEW_ITEM_COUNT; ++i) {
            const ViewItem& item = page.items[i];
            const ViewPoint p = v.item_positions[i];
            if (item.state != ITEM_PARTLY_SEEN && item.state != ITEM_ALL_SEEN) continue;
            if (item.thumbnail.empty()) continue;
            const int32_t thumb = load_graphic(to_upper_sjis(item.thumbnail), nullptr, nullptr);
            if (thumb < 0) continue;
            blend_onto(viewer.hover.soft_image, p.x, p.y, thumb);
            blend_onto(viewer.third.soft_image, p.x, p.y, thumb);
            blend_onto(viewer.base.soft_image, p.x, p.y, thumb);
        }
    }
    if (v.type == VIEWER_MUSIC_ROOM)
        for (auto& item : v.pages[0].items)
            item.state = ITEM_PARTLY_SEEN;
    if (v.type <= VIEWER_LIST) {
        for (int32_t i = 0; i < VIEW_ITEM_COUNT; ++i) {
            const ViewPoint p = v.item_positions[i];
            if (p.x < 0) continue;
            if (page.items[i].state == ITEM_LOCKED) {
                blend_onto(viewer.base.soft_image, p.x, p.y, viewer.plate.soft_image);
            } else if (page.items[i].state == ITEM_PARTLY_SEEN) {
                blend_onto(viewer.base.soft_image, p.x, p.y, viewer.plate2.soft_image);
                blend_onto(viewer.hover.soft_image, p.x, p.y, viewer.plate2.soft_image);
                blend_onto(viewer.third.soft_image, p.x, p.y, viewer.plate2.soft_image);
            }
        }
    }
    if (v.count_style != 0) draw_item_counts();
    rebuild_viewer_graphs();
}

void open_viewer(int32_t n) {
    viewer.bg_name = layers.background.bg_name;
    if (ScriptSlot* story = script_slot(0)) {
        viewer.story_script = story->name;
        viewer.story_position = story->position;
    }
    if (!load_view_text()) return;
    clear_sprite_caches(-1);
    start_transition(2);
    if (!read_view_definition(n)) return;
    ViewDefinition& v = view();
    viewer.view = n;
    viewer.page = n >= 0 && n < VIEWER_VIEW_MEMORY ? viewer.last_page[n] : 0;
    if (viewer.page < 0 || viewer.page >= v.page_count) viewer.page = 0;
    if (v.type != VIEWER_MUSIC_ROOM) play_bgm(v.music);

    CharacterViewer& c = viewer.chars;
    c.hide = c.hide_fade = 0;
    c.background = 0;
    c.character[0] = 0;
    for (int32_t k = 1; k < 4; ++k)
        if (v.position_characters[k] >= 0) c.character[k] = v.position_characters[k];
    for (int32_t k = 0; k < 4; ++k)
        c.body[k] = c.face[k] = 0;
    c.selected =
        v.three_positions
            ? (v.selected_position >= 1 && v.selected_position <= 3 ? v.selected_position : 1)
            : 0;

    viewer.full = CgFullView{};
    free_picture(viewer.plate);
    free_picture(viewer.plate2);
    free_picture(viewer.digits);
    free_picture(viewer.count_font);
    if (v.type == VIEWER_CHARACTERS) {
        for (int32_t k = 0; k < CHARVIEW_PICTURE_COUNT - 1; ++k) {
            free_picture(c.pictures[k]);
            c.pictures[k] = load_own_copy(CHARVIEW_PICTURE_NAMES[k]);
            remake_graph(c.pictures[k]);
        }
        free_picture(c.pictures[kDarkLayer]);
        if (v.has_dark_layer) {
            ViewerPicture& d = c.pictures[kDarkLayer];
            d.width = frame_state.game_width;
            d.height = frame_state.game_height;
            d.soft_image = dxlib_make_soft_image(d.width, d.height);
            dxlib_fill_soft_image(d.soft_image, v.dark_colour[0], v.dark_colour[1],
                                  v.dark_colour[2], v.dark_colour[3]);
            remake_graph(d);
        }
        for (auto& panel : c.panels) {
            free_picture(panel);
            panel.width = c.pictures[1].width;
            panel.height = c.pictures[1].height;
            if (panel.width > 0 && panel.height > 0) {
                panel.soft_image = dxlib_make_soft_image(panel.width, panel.height);
                dxlib_fill_soft_image(panel.soft_image, 0, 0, 0, 0);
            }
        }
        render_character_panels(0);
        render_character_panels(1);
        render_character_panels(2);
    } else {
        viewer.plate = load_own_copy(v.plate);
        viewer.plate2 = load_own_copy(v.plate2);
        viewer.digits = load_own_copy(v.digit_strip);
        viewer.count_font = load_own_copy(v.count_glyph_strip);
        build_viewer_page();
    }
    free_picture(viewer.caption);
    viewer.caption.soft_image = dxlib_make_soft_image(CAPTION_WIDTH, CAPTION_HEIGHT);
    dxlib_fill_soft_image(viewer.caption.soft_image, 0, 0, 0, 0);
    viewer.caption.width = CAPTION_WIDTH;
    viewer.caption.height = CAPTION_HEIGHT;
    remake_graph(viewer.caption);
    viewer.track = 0;
    frame_loop.game_mode = GAME_MODE_VIEWER;
    viewer.previous_hovered = -1;
    recompute_hover();
}

int32_t hit_test_viewer(int32_t mx, int32_t my) {
    const ViewDefinition& v = view();
    const ViewPage& page = current_page();
    for (int32_t i = 0; i < VIEW_ITEM_COUNT; ++i) {
        const ViewPoint p = v.item_positions[i];
        if (!item_clickable(page.items[i], i)) continue;
        if (mx >= p.x && mx < p.x + v.box_width && my >= p.y && my < p.y + v.box_height)
            return i + 1;
    }
    for (int32_t i = 0; i < VIEW_BUTTON_COUNT; ++i)
        if (in_rect(v.buttons[i], mx, my)) return VIEWER_ID_BUTTON + i;
    for (int32_t i = 0; i < VIEW_TAB_COUNT; ++i)
        if (in_rect(v.tabs[i], mx, my)) return VIEWER_ID_TAB + i;
    for (int32_t i = 0; i < VIEW_PAGE_COUNT; ++i)
        if (in_rect(v.page_buttons[i], mx, my)) return VIEWER_ID_PAGE + i;
    if (v.type == VIEWER_CHARACTERS) {
        const ViewerPicture& arrow = viewer.chars.pictures[0];
        for (int32_t r = 0; r < 4; ++r) {
            const int32_t top = v.selector_y + r * v.selector_pitch;
            if (my < top || my >= top + arrow.height) continue;
            if (mx >= v.selector_left_x && mx < v.selector_left_x + v.arrow_width)
                return VIEWER_ID_SELECTOR + 2 * r;
            if (mx >= v.selector_right_x && mx < v.selector_right_x + v.arrow_width)
                return VIEWER_ID_SELECTOR + 2 * r + 1;
        }
        if (v.three_positions)
            for (int32_t k = 0; k < 3; ++k) {
                if (k + 1 == viewer.chars.selected) continue;
                if (mx >= v.axis_x[k] && mx < v.axis_x[k] + v.axis_width && my >= v.axis_y &&
                    my < v.axis_y + v.axis_height)
                    return VIEWER_ID_POSITION + k;
            }
    }
    return 0;
}

void viewer_on_mouse_move() {
    viewer.hovered = hit_test_viewer(frame_state.mouse_x, frame_state.mouse_y);
    if (viewer.hovered != viewer.previous_hovered && view().type == VIEWER_RECOLLECTION &&
        viewer.caption.soft_image >= 0) {
        dxlib_fill_soft_image(viewer.caption.soft_image, 0, 0, 0, 0);
        if (viewer.hovered >= 1 && viewer.hovered <= VIEW_ITEM_COUNT)
            draw_text_into_image(current_page().items[viewer.hovered - 1].caption, 0, 0,
                                 viewer.caption.soft_image, config.config_slots[17]);
        remake_graph(viewer.caption);
    }
    viewer.previous_hovered = viewer.hovered;
}

void viewer_end_drag() {
    viewer.picture_drag = 0;
}

void viewer_on_wheel() {}

void viewer_on_click(int32_t flags) {
    const ViewDefinition& v = view();
    if (viewer.chars.hide) {
        viewer.chars.hide = 0;
        return;
    }
    if (viewer.full.growth != 0) {
        if (flags & 2) {
            close_full_view();
            viewer.full.field = first_variant_field();
            recompute_hover();
        } else if (flags & 1) {
            advance_cg_full_view();
        }
        return;
    }
    if (flags & 2) {
        close_viewer();
        return;
    }
    const int32_t id = viewer.hovered;
    if (id <= 0) return;
    if (id <= VIEW_ITEM_COUNT) {
        switch (v.type) {
            case VIEWER_CG_GALLERY:
                open_full_view(id - 1);
                break;
            case VIEWER_RECOLLECTION:
                start_item_replay(current_page().items[id - 1]);
                break;
            case VIEWER_MUSIC_ROOM:
                play_track(id);
                break;
            default:
                break;
        }
        viewer.hovered = 0;
        return;
    }
    if (id < VIEWER_ID_TAB) {
        if (v.type == VIEWER_MUSIC_ROOM)
            music_room_button(id - VIEWER_ID_BUTTON);
        else
            page_button(id - VIEWER_ID_BUTTON);
        return;
    }
    if (id < VIEWER_ID_PAGE) {
        close_viewer();
        open_viewer(id - VIEWER_ID_TAB);
        return;
    }
    if (id < VIEWER_ID_SELECTOR) {
        viewer.page = id - VIEWER_ID_PAGE;
        build_viewer_page();
        return;
    }
    if (v.type == VIEWER_CHARACTERS) character_control(id);
}

int32_t load_cg_variant_picture(std::string_view name) {
    CgFullView& f = viewer.full;
    free_graph(f.graph);
    if (name.empty() || !cg_variant_seen(name)) return 1;
    if (name[0] == '#') {
        const std::vector<std::string>& set = rule_sets.background_rules.items;
        size_t line = 0;
        while (line < set.size() && !equals_ignore_case(set[line], name))
            ++line;
        if (line >= set.size()) return 1;
        int32_t base = -1, w = 0, h = 0;
        int32_t taken = 0;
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
            blend_onto(base, get_list_field_int(text, 1), get_list_field_int(text, 2), part);
        }
        if (base < 0) return 1;
        f.graph = dxlib_create_graph_from_soft_image(base);
        f.width = w;
        f.height = h;
        dxlib_delete_soft_image(base);
        return 0;
    }
    int32_t w = 0, h = 0;
    const int32_t soft = load_graphic(to_upper_sjis(name), &w, &h);
    if (soft >= 0) {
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
    if (v.header_has_pictures && f.field == 0) f.field = 1;
    for (;;) {
        std::string name = get_list_field(list, f.field);
        f.scroll_direction = 0;
        if (name.empty()) {
            if (v.loop) {
                f.field = first_variant_field();
            } else {
                close_full_view();
                recompute_hover();
            }
            return;
        }
        f.zoom_mode = 0;
        const std::string_view arrows[4] = {kMarkUp, kMarkDown, kMarkRight, kMarkLeft};
        for (int32_t d = 0; d < 4; ++d)
            if (take_mark(name, arrows[d])) f.scroll_direction = d + 1;
        if (take_mark(name, kMarkFit)) f.zoom_mode = 1;
        if (take_mark(name, kMarkWide)) f.zoom_mode = 2;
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
        if (f.zoom_mode != 0) {
            if (load_cg_variant_picture(name) != 0) continue;
            f.scroll_direction = 6;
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
        if (load_cg_variant_picture(name) == 0) return;
    }
}

void draw_digit_number(int32_t value, int32_t digits, int32_t x, int32_t y) {
    if (digits < 1 || digits > 4) digits = 3;
    if (viewer.digits.graph < 0) return;
    // Ten digit cells stacked.
    const int32_t cw = viewer.digits.width;
    const int32_t ch = viewer.digits.height / 10;
    char text[32];
    std::snprintf(text, sizeof text, "%*d", digits, value);
    const int32_t ox = frame_state.letterbox_x, oy = frame_state.letterbox_y;
    for (int32_t i = 0; text[i] != '\0'; ++i) {
        if (text[i] < '0' || text[i] > '9') continue;
        dxlib_draw_rect_graph(ox + x + i * cw, oy + y, 0, (text[i] - '0') * ch, cw, ch,
                              viewer.digits.graph, 1);
    }
}

namespace {

bool is_placeholder_name(std::string_view label) {
    return label == kNobody || label == kUnknown;
}

ViewCharacter& character_at(int32_t index) {
    if (index < 0 || index > VIEW_CHARACTER_COUNT) index = 0;
    return view().characters[index];
}

// The sprite name of a position; empty for nobody, or when the rule set lacks it (*missing).
std::string compose_sprite(int32_t position, bool* missing) {
    const CharacterViewer& c = viewer.chars;
    const ViewCharacter& ch = character_at(c.character[position]);
    if (is_placeholder_name(ch.who.label)) return "";
    const int32_t b = c.body[position], f = c.face[position];
    const std::string body = b >= 0 && b < VIEW_BODY_COUNT ? ch.bodies[b].name : "";
    const std::string face = f >= 0 && f < VIEW_BODY_COUNT ? ch.faces[f].name : "";
    std::string name = to_upper_sjis(ch.who.name + body + face);
    if (rule_sets.sprite_rules.index_of(name) < 0) {
        *missing = true;
        return "";
    }
    return name;
}

void write_panel(ViewerPicture& panel, std::string_view text) {
    if (panel.soft_image < 0) return;
    dxlib_fill_soft_image(panel.soft_image, 0, 0, 0, 0);
    const int32_t cw = config.config_slots[17];
    const int32_t len = static_cast<int32_t>(text.size());
    draw_text_into_image(text, (panel.width - len * cw / 2) / 2, 0, panel.soft_image, cw);
}

int32_t wrap(int32_t value, int32_t count) {
    if (count <= 0) return 0;
    value %= count;
    return value < 0 ? value + count : value;
}

// Steps a body (row 1) or face (row 2) index until a composable sprite turns up; false when
// the whole count was tried.
bool step_part(int32_t row, int32_t delta) {
    CharacterViewer& c = viewer.chars;
    const int32_t p = c.selected;
    const ViewCharacter& ch = character_at(c.character[p]);
    int32_t& index = row == 1 ? c.body[p] : c.face[p];
    const int32_t count = row == 1 ? ch.body_count : ch.face_count;
    if (count <= 0) return render_character_panels(0) == 0;
    for (int32_t tries = 0; tries < count; ++tries) {
        index = wrap(index + delta, count);
        if (render_character_panels(0) == 0) return true;
    }
    return false;
}

void character_control(int32_t id) {
    const ViewDefinition& v = view();
    CharacterViewer& c = viewer.chars;
    if (c.selected < 0 || c.selected > 3) c.selected = 0;
    const int32_t p = c.selected;
    const int32_t delta = (id - VIEWER_ID_SELECTOR) % 2 == 0 ? -1 : 1;
    bool ok = true;
    switch (id) {
        case 110:
        case 111:
            c.character[p] = wrap(c.character[p] + delta, v.character_count);
            ok = render_character_panels(0) == 0;
            break;
        case 112:
        case 113:
            ok = step_part(1, delta);
            break;
        case 114:
        case 115:
            ok = step_part(2, delta);
            break;
        case 116:
        case 117:
            c.background = wrap(c.background + delta, v.background_count);
            render_character_panels(1);
            break;
        default:
            c.selected = id - VIEWER_ID_POSITION + 1;
            ok = render_character_panels(0) == 0;
            break;
    }
    if (!ok) {
        c.body[c.selected] = 0;
        c.face[c.selected] = 0;
        render_character_panels(0);
    }
    render_character_panels(2);
}

void draw_picture(const ViewerPicture& p, int32_t x, int32_t y) {
    dxlib_draw_graph(frame_state.letterbox_x + x, frame_state.letterbox_y + y, p.graph, 1);
}

// A laid-out sprite slot drawn at another x, body then parts, keeping its pictures cached.
void draw_sprite_slot_at(int32_t slot, int32_t x) {
    SpriteSlot& s = sprites.sprite_slots[slot];
    if (s.layer_count <= 0) return;
    const int32_t body = s.layers[0];
    if (body < 0 || body >= picture_store.sprite_bodies.slot_count) return;
    PartCacheSlot& b = picture_store.sprite_bodies.slots[body];
    if (b.life != 0) b.life = 4;
    const int32_t ox = frame_state.letterbox_x + x, oy = frame_state.letterbox_y + s.y;
    dxlib_draw_graph(ox, oy, b.graph, 1);
    for (int32_t i = 1; i < s.layer_count && i < SPRITE_LAYER_MAX; ++i) {
        const int32_t part = s.layers[i];
        if (part < 0 || part >= picture_store.sprite_parts.slot_count) continue;
        PartCacheSlot& q = picture_store.sprite_parts.slots[part];
        if (q.life != 0) q.life = 8;
        dxlib_draw_graph(ox + q.x, oy + q.y, q.graph, 1);
    }
}

void draw_character_viewer() {
    const ViewDefinition& v = view();
    CharacterViewer& c = viewer.chars;
    const int32_t W = frame_state.game_width;
    c.hide_fade = c.hide ? std::min(c.hide_fade + 20, 100) : std::max(c.hide_fade - 20, 0);
    const int32_t fade = c.hide_fade;
    draw_background_layer(frame_state.letterbox_x, frame_state.letterbox_y);
    dxlib_set_draw_blend_mode(kBlendAlpha, 255);
    if (v.three_positions) {
        static const int32_t kOrders[3][3] = {{3, 2, 1}, {1, 3, 2}, {1, 2, 3}};
        const int32_t* order = kOrders[c.selected >= 1 && c.selected <= 3 ? c.selected - 1 : 0];
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t pos = order[k];
            if (k == 2 && c.pictures[kDarkLayer].graph >= 0) {
                dxlib_set_draw_blend_mode(kBlendAlpha, (100 - fade) * 255 / 100);
                draw_picture(c.pictures[kDarkLayer], 0, 0);
                dxlib_set_draw_blend_mode(kBlendAlpha, 255);
            }
            if (is_placeholder_name(character_at(c.character[pos]).who.label)) continue;
            const SpriteSlot& s = sprites.sprite_slots[pos - 1];
            draw_sprite_slot_at(
                pos - 1, (s.x - W / 2) * (fade + 100) / 200 + W / 2 - W * (100 - fade) / 400);
        }
    } else {
        draw_sprite_slot_at(0, sprites.sprite_slots[0].x);
    }
    dxlib_set_draw_blend_mode(kBlendAlpha, (100 - fade) * 255 / 100);
    draw_picture(c.pictures[10], v.panel_position.x, v.panel_position.y);
    const ViewCharacter& ch =
        character_at(c.character[c.selected >= 0 && c.selected <= 3 ? c.selected : 0]);
    for (int32_t r = 0; r < 4; ++r) {
        const int32_t y = v.selector_y + r * v.selector_pitch;
        draw_picture(c.pictures[1], v.selector_label_x, y);
        draw_picture(c.panels[r], v.selector_label_x, y + v.selector_text_offset);
        if ((r == 1 && ch.body_count <= 1) || (r == 2 && ch.face_count <= 1)) continue;
        const int32_t left = VIEWER_ID_SELECTOR + 2 * r;
        draw_picture(c.pictures[viewer.hovered == left ? 5 : 0], v.selector_left_x, y);
        draw_picture(c.pictures[viewer.hovered == left + 1 ? 7 : 2], v.selector_right_x, y);
    }
    const ViewRect& hide = v.buttons[VIEW_HIDE];
    draw_picture(c.pictures[viewer.hovered == VIEWER_ID_BUTTON + VIEW_HIDE ? 8 : 3], hide.left,
                 hide.top);
    const ViewRect& back = v.buttons[VIEW_EXIT];
    draw_picture(c.pictures[viewer.hovered == VIEWER_ID_BUTTON + VIEW_EXIT ? 9 : 4], back.left,
                 back.top);
    if (v.three_positions)
        for (int32_t k = 0; k < 3; ++k) {
            const bool on = viewer.hovered == VIEWER_ID_POSITION + k || c.selected == k + 1;
            draw_picture(c.pictures[(on ? 14 : 11) + k], v.axis_x[k], v.axis_y);
        }
    dxlib_set_draw_blend_mode(kBlendNone, 255);
}

}  // namespace

int32_t render_character_panels(int32_t kind) {
    const ViewDefinition& v = view();
    CharacterViewer& c = viewer.chars;
    switch (kind) {
        case 0: {
            bool missing = false;
            if (v.three_positions) {
                sprites.sprite_count = 3;
                for (int32_t p = 1; p <= 3; ++p)
                    sprites.sprite_slots[p - 1].name = compose_sprite(p, &missing);
            } else {
                sprites.sprite_count = 1;
                sprites.sprite_slots[0].name = compose_sprite(0, &missing);
            }
            show_character_sprites(-1);
            const int32_t p = c.selected >= 0 && c.selected <= 3 ? c.selected : 0;
            const ViewCharacter& ch = character_at(c.character[p]);
            for (int32_t r = 0; r < 3; ++r)
                if (c.panels[r].soft_image >= 0)
                    dxlib_fill_soft_image(c.panels[r].soft_image, 0, 0, 0, 0);
            write_panel(c.panels[0], ch.who.label);
            if (!is_placeholder_name(ch.who.label)) {
                const int32_t b = c.body[p], f = c.face[p];
                if (b >= 0 && b < VIEW_BODY_COUNT) write_panel(c.panels[1], ch.bodies[b].label);
                if (f >= 0 && f < VIEW_BODY_COUNT) write_panel(c.panels[2], ch.faces[f].label);
            }
            return missing ? 1 : 0;
        }
        case 1: {
            const int32_t b =
                c.background >= 0 && c.background < VIEW_BACKGROUND_COUNT ? c.background : 0;
            write_panel(c.panels[3], v.backgrounds[b].label);
            set_background(v.backgrounds[b].name, -1);
            return 0;
        }
        default:
            for (auto& panel : c.panels)
                remake_graph(panel);
            return 0;
    }
}

void draw_viewer() {
    ++viewer.draw_counter;
    if (view().type == VIEWER_CHARACTERS)
        draw_character_viewer();
    else
        draw_page_view();
}

void rebuild_viewer_graphs() {
    if (view().type == VIEWER_CHARACTERS) {
        for (auto& p : viewer.chars.pictures)
            remake_graph(p);
        render_character_panels(2);
        const std::string shown = layers.background.bg_name;  // the chosen background
        set_background(shown, -1);
        show_character_sprites(-1);
        return;
    }
    close_full_view();
    remake_graph(viewer.base);
    remake_graph(viewer.hover);
    remake_graph(viewer.third);
    remake_graph(viewer.digits);
}

void close_viewer() {
    if (view().type == VIEWER_CHARACTERS) {
        for (auto& p : viewer.chars.pictures)
            free_picture(p);
        for (auto& p : viewer.chars.panels)
            free_picture(p);
        clear_sprite_caches(-1);
        set_background(viewer.bg_name, 1);
    } else {
        dxlib_delete_menu_item(MENU_END_RECOLLECTION);
        close_full_view();
        free_picture(viewer.caption);
        free_picture(viewer.digits);
        free_picture(viewer.base);
        free_picture(viewer.hover);
        free_picture(viewer.third);
        free_picture(viewer.plate);
        free_picture(viewer.plate2);
        free_picture(viewer.count_font);
    }
    svar(S_MENU_LOCK) = 2;
    update_window_menu(2);
    frame_loop.game_mode = GAME_MODE_ADVENTURE;
    svar(S_SAVING_MODE) = 0;
}

void leave_recollection() {
    call_stack.call_depth = 0;
    vars.v_vars[V_SCREEN_RESULT] = 0;
    if (frame_loop.game_mode == GAME_MODE_CHOICE || viewer.view != 2) {
        reset_to_adventure_mode();
        svar(S_SAVING_MODE) = 0;
        set_background("S000", -1);
        clear_sprite_caches(1);
        message_text.skip_active = 0;
        message_text.skip_toggle = 0;
        jump_to_script(viewer.story_script, 0);
        script_state.block_depth = viewer.replay_block_depth;
        if (ScriptSlot* story = script_slot(0)) story->position = viewer.story_position;
        open_viewer(viewer.view);
        script_state.wait_state = WAIT_NONE;
        svar(S_WINDOW_SHOWN) = 0;
        return;
    }
    reset_to_adventure_mode();
    svar(S_SAVING_MODE) = 2;
    set_background("S000", -1);
    jump_to_script(viewer.replay_script, 1);
    script_state.block_depth = viewer.replay_block_depth;
    if (!viewer.replay_label.empty()) jump_to_label(viewer.replay_label);
    script_state.wait_state = WAIT_NONE;
    svar(S_WINDOW_SHOWN) = 0;
    add_end_recollection_item();
}

// The viewer runs without a story, so it takes the wheel before the story's screens do.
const ScreenHandlerSet kViewerScreen = {
    .click = takes<viewer_on_click>,
    .release = viewer_end_drag,
    .hover = viewer_on_mouse_move,
    .wheel = takes<viewer_on_wheel>,
    .draw = draw_viewer,
    .close = close_viewer,
    .create_graphs = rebuild_viewer_graphs,
    .flags = SCREEN_OFFERS_SYSTEM_MENU | SCREEN_TAKES_WHEEL_FIRST,
};

}  // namespace vesk
