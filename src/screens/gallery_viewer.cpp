/*
 * Runs the gallery viewer's page views: it composes each page into soft images, turns them into
 * graphs, hit-tests the mouse, and routes presses to the CG gallery, scene recollection, music
 * room or character viewer. open_viewer reads a view definition, loads the shared plate, digit and
 * count-font pictures and calls build_viewer_page, which blends thumbnails, plates and counts into
 * the base, hover and third pictures and then remakes their graphs. viewer_on_mouse_move stores
 * the hovered control id in the global viewer state, and viewer_on_click and draw_page_view both
 * act on that id. The character view type hands opening, drawing, graph rebuilding and closing to
 * the character viewer's functions instead, and close_viewer returns to the adventure mode.
 */
#include "screens/gallery_viewer.h"

#include <cstdio>
#include <string>

#include "platform/graphs.h"
#include "platform/sjis.h"
#include "platform/soft_image.h"
#include "platform/window_menu.h"
#include "scene/image_ops.h"
#include "scene/layers.h"
#include "scene/message_text.h"
#include "scene/picture_store.h"
#include "scene/sound.h"
#include "scene/transitions.h"
#include "scene/wady_stream.h"
#include "screens/cg_registry.h"
#include "screens/gallery_viewer_internal.h"
#include "screens/screen_openers.h"
#include "script/fields.h"
#include "script/slots.h"
#include "shell/config.h"
#include "shell/debug_font.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "shell/screen_modes.h"

namespace vesk {

// Every function here reads and writes this one state; it lives across openings, so last_page
// keeps each view's page between visits.
ViewerState viewer;

namespace {

bool valid_page(int32_t page) {
    return page >= 0 && page < VIEW_PAGE_COUNT;
}

// Only items seen at least in part and placed on screen (x not negative) take clicks and get a
// hover fade.
bool item_clickable(const ViewItem& item, int32_t i) {
    return (item.state == ITEM_PARTLY_SEEN || item.state == ITEM_ALL_SEEN) &&
           view().item_positions[i].x >= 0;
}

// A negative left edge marks an unused control, so it never matches; right and bottom are
// exclusive.
bool in_rect(const ViewRect& r, int32_t x, int32_t y) {
    return r.left >= 0 && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Writes each present item's seen and total counts into the page pictures. Without a count glyph
// strip the text goes as "seen/total" into both base and hover, white when complete and grey
// otherwise; with a strip only base gets "seen:total" drawn from glyph cells. Style 1 starts at
// the item's x, any other style right-aligns the text so it ends at x plus count_offset.x.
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
            // Right-aligned example: "3/12" has four characters, so with pos.x 100 and offset 60
            // it starts at 100 + 60 - 32 = 128.
            const int32_t x = v.count_style == 1 ? pos.x : pos.x + v.count_offset.x - 8 * len;
            const int32_t y = pos.y + v.count_offset.y;
            const uint32_t colour = item.seen == item.total ? 0xFFFFFFFFu : 0xFFC0C0C0u;
            for (int32_t dst : {viewer.base.soft_image, viewer.hover.soft_image}) {
                if (dst < 0) continue;
                // A nonzero count_font_size uses canvas text; otherwise the 8-pixel debug font,
                // given a width of eight pixels per character plus 16.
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
            // ':' follows '9' in ASCII, so text[c] - '0' gives cell 10 for the colon; "7:12" reads
            // cells 7, 10, 1, 2, each gh pixels down the strip.
            for (int32_t c = 0; c < len && viewer.base.soft_image >= 0; ++c)
                alpha_blend_image_rect(viewer.base.soft_image, x + c * gw, pos.y + v.count_offset.y,
                                       viewer.count_font.soft_image, 0, (text[c] - '0') * gh, gw,
                                       gh);
        }
    }
}

// Wraps around: with three pages, -1 becomes 2 and 3 becomes 0; a view with no pages leaves the
// page as it is.
void change_page(int32_t page) {
    const int32_t count = view().page_count;
    if (count <= 0) return;
    if (page < 0) page = count - 1;
    if (page >= count) page = 0;
    viewer.page = page;
    build_viewer_page();
}

// The stored track is what the music room highlights and steps from.
void play_track(int32_t track) {
    viewer.track = track;
    play_bgm(track);
}

// Tracks are numbered from 1 and match item slots, so track t uses item position t - 1.
void music_room_button(int32_t button) {
    const int32_t count = view().item_count;
    auto has_position = [&](int32_t t) {
        return t >= 1 && t <= VIEW_ITEM_COUNT && view().item_positions[t - 1].x >= 0;
    };
    switch (button) {
        case VIEW_NEXT: {
            // Next skips one track whose slot has no position, then wraps past item_count to track
            // 1; from track 5 with slot 6 unplaced it plays 7.
            int32_t t = viewer.track + 1;
            if (!has_position(t)) ++t;
            if (t > count) t = 1;
            play_track(t);
            break;
        }
        case VIEW_PREV: {
            // Previous wraps below 1 to item_count before skipping one unplaced track downward.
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
        // Play stops a playing track, resumes a paused one, and otherwise starts the last track
        // played or track 1 when none was.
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

// Buttons of views other than the music room: paging, closing, hiding the characters, or a replay
// of a fixed script and label.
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

// Draws the rectangle of a control from the highlight picture at its own place.
void draw_highlight(int32_t graph, int32_t l, int32_t t, int32_t w, int32_t h, int32_t alpha) {
    // Source and destination share coordinates, so the highlight picture must be laid out like the
    // screen; the letterbox offset moves only where it lands.
    const int32_t ox = frame_state.letterbox_x, oy = frame_state.letterbox_y;
    dxlib_set_draw_blend_mode(kBlendAlpha, alpha);
    dxlib_draw_rect_graph(ox + l, oy + t, l, t, w, h, graph, 1);
    dxlib_set_draw_blend_mode(kBlendNone, 255);
}

// One faded control: full while hovered, else fading out by `step` (0: at once).
void fade_control(int32_t graph, int32_t& fade, bool hovered, int32_t step, int32_t l, int32_t t,
                  int32_t w, int32_t h) {
    // Hovering resets the fade to 16, so afterwards it fades out over 16 frames at step 1 or 8
    // frames at step 2, with alpha 16 * fade.
    if (hovered) {
        fade = 16;
        draw_highlight(graph, l, t, w, h, 255);
        return;
    }
    if (fade <= 0) return;
    draw_highlight(graph, l, t, w, h, 16 * fade);
    // A fade_type other than 0 drops the highlight after one faded frame.
    fade = view().fade_type == 0 ? fade - step : 0;
    if (fade < 0) fade = 0;
}

// Draws the base picture, the seen numbers, the recollection caption, then either the full view of
// a picture or the hover highlights and fades of items, buttons, page buttons and tabs, and the
// music room's pulsing marks.
void draw_page_view() {
    const ViewDefinition& v = view();
    const int32_t ox = frame_state.letterbox_x, oy = frame_state.letterbox_y;
    dxlib_draw_graph(ox, oy, viewer.base.graph, 0);
    if ((v.type == VIEWER_CG_GALLERY || v.type == VIEWER_RECOLLECTION) &&
        v.percent_position.x > 0) {
        // Without a total position the number shown is a percentage: 37 of 50 seen gives 74, drawn
        // three digits wide; a total of 0 shows 0.
        if (v.total_position.x < 0) {
            draw_digit_number(v.total > 0 ? v.seen * 100 / v.total : 0, 3, v.percent_position.x,
                              v.percent_position.y);
        } else {
            // Both numbers get as many digits as the total has, capped at four: a total of 120
            // draws seen and total three digits wide.
            const int32_t n = v.total < 10 ? 1 : v.total < 100 ? 2 : v.total < 1000 ? 3 : 4;
            draw_digit_number(v.seen, n, v.percent_position.x, v.percent_position.y);
            draw_digit_number(v.total, n, v.total_position.x, v.total_position.y);
        }
    }
    if (v.type == VIEWER_RECOLLECTION)
        dxlib_draw_graph(ox + v.caption_position.x, oy + v.caption_position.y, viewer.caption.graph,
                         1);
    // While a full view is open it replaces all hover drawing.
    if (viewer.full.growth != 0) {
        draw_full_view();
        return;
    }
    // Highlights come from the third picture when the page has one, else from the hover picture.
    const int32_t hl = viewer.third.graph >= 0 ? viewer.third.graph : viewer.hover.graph;
    const ViewPage& page = current_page();  // keeps viewer.page inside the pages
    // The shown page's own page button stays lit at full alpha.
    const ViewRect& cur = v.page_buttons[viewer.page];
    if (cur.left >= 0)
        draw_highlight(viewer.hover.graph, cur.left, cur.top, cur.right - cur.left,
                       cur.bottom - cur.top, 255);
    for (int32_t i = 0; i < VIEW_ITEM_COUNT; ++i) {
        const ViewPoint p = v.item_positions[i];
        // Items that cannot be clicked still draw while an earlier fade runs down.
        if (!item_clickable(page.items[i], i) && viewer.item_fade[i] == 0) continue;
        fade_control(hl, viewer.item_fade[i], viewer.hovered == i + 1, 1, p.x, p.y, v.box_width,
                     v.box_height);
    }
    // Buttons, page buttons and tabs use step 2 and ids counted from first_id, the same numbering
    // hit_test_viewer returns.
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
    // The pulse runs on draw_counter: s climbs 0 to 31 then falls back over 64 frames, giving
    // alpha 8 * s up to 248 on the current track's slot and on the play or pause button matching
    // the stream's state.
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

// The fix is written back into viewer.page, so callers that index by viewer.page afterwards stay
// in range.
ViewPage& current_page() {
    if (!valid_page(viewer.page)) viewer.page = 0;
    return view().pages[viewer.page];
}

// Resetting to a default ViewerPicture puts both handles back to -1 and the size to 0, so the soft
// image check skips it on a second free.
void free_picture(ViewerPicture& p) {
    free_graph(p.graph);
    if (p.soft_image >= 0) dxlib_delete_soft_image(p.soft_image);
    p = ViewerPicture{};
}

// Called after the soft image changes; a picture without a soft image gets no new graph.
void remake_graph(ViewerPicture& p) {
    free_graph(p.graph);
    if (p.soft_image >= 0) p.graph = dxlib_create_graph_from_soft_image(p.soft_image);
}

// Empty names and failed loads give a picture with -1 handles; the copy has no graph until
// remake_graph runs.
ViewerPicture load_own_copy(std::string_view name) {
    ViewerPicture p;
    if (name.empty()) return p;
    int32_t w = 0, h = 0;
    int32_t src = load_graphic(to_upper_sjis(name), &w, &h);
    if (src < 0) return p;
    // The size is read from the loaded image itself, replacing what load_graphic reported.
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

// Either handle may be -1, as for a view without a third picture or plate; the blend is then
// skipped.
void blend_onto(int32_t dst, int32_t x, int32_t y, int32_t src) {
    if (dst >= 0 && src >= 0) alpha_blend_image_clipped(dst, x, y, src);
}

// Recomposes the shown page from scratch: frees and reloads base, hover and third, blends
// thumbnails, plates and counts into them, then remakes the graphs; it must run after any change
// of viewer.page.
void build_viewer_page() {
    ViewDefinition& v = view();
    ViewPage& page = current_page();
    // A page's own picture list wins; the header's list is used only when the page has none and
    // either the header has pictures or the view is the music room.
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
    // Remember the page for this view so reopening it returns here.
    if (viewer.view >= 0 && viewer.view < VIEWER_VIEW_MEMORY)
        viewer.last_page[viewer.view] = viewer.page;
    // Controls may differ between pages, so old fades are cleared.
    for (auto& f : viewer.item_fade)
        f = 0;
    for (auto& f : viewer.button_fade)
        f = 0;
    for (auto& f : viewer.page_fade)
        f = 0;
    for (auto& f : viewer.tab_fade)
        f = 0;

    // Thumbnails go in before the plates and counts; locked items and items without a thumbnail
    // keep the blank slot.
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
    // Every music room slot on page 0 counts as partly seen, so all placed tracks are clickable
    // and get plate2 below.
    if (v.type == VIEWER_MUSIC_ROOM)
        for (auto& item : v.pages[0].items)
            item.state = ITEM_PARTLY_SEEN;
    // Locked items get the plate on the base only; partly seen ones get plate2 on base, hover and
    // third alike.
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

// Saves the background and the story slot's script and position, then reads view n; if the view
// text or the definition cannot be read it returns with the game mode unchanged.
void open_viewer(int32_t n) {
    viewer.bg_name = layers.background.bg_name;
    if (ScriptSlot* story = script_slot(0)) {
        viewer.story_script = story->name;
        viewer.story_position = story->position;
    }
    if (!load_view_text()) return;
    clear_sprite_caches(-1);
    start_transition(TRANSITION_FADE);
    if (!read_view_definition(n)) return;
    ViewDefinition& v = view();
    viewer.view = n;
    // Views 0-9 reopen on their remembered page, others on page 0; a remembered page beyond this
    // view's count falls back to 0.
    viewer.page = n >= 0 && n < VIEWER_VIEW_MEMORY ? viewer.last_page[n] : 0;
    if (viewer.page < 0 || viewer.page >= v.page_count) viewer.page = 0;
    // The music room starts silent; other views play their own music.
    if (v.type != VIEWER_MUSIC_ROOM) play_bgm(v.music);

    CharacterViewer& c = viewer.chars;
    c.hide = c.hide_fade = 0;
    c.background = 0;
    c.character[0] = 0;
    // Positions 1-3 take the view's preset character when one is set; position 0 is cleared.
    for (int32_t k = 1; k < 4; ++k)
        if (v.position_characters[k] >= 0) c.character[k] = v.position_characters[k];
    for (int32_t k = 0; k < 4; ++k)
        c.body[k] = c.face[k] = 0;
    // With three positions the selected one is 1-3, defaulting to 1 for a preset outside that
    // range; otherwise 0.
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
        open_character_viewer();
    } else {
        viewer.plate = load_own_copy(v.plate);
        viewer.plate2 = load_own_copy(v.plate2);
        viewer.digits = load_own_copy(v.digit_strip);
        viewer.count_font = load_own_copy(v.count_glyph_strip);
        build_viewer_page();
    }
    // The caption picture stays blank and transparent until a recollection item is hovered.
    free_picture(viewer.caption);
    viewer.caption.soft_image = dxlib_make_soft_image(CAPTION_WIDTH, CAPTION_HEIGHT);
    dxlib_fill_soft_image(viewer.caption.soft_image, 0, 0, 0, 0);
    viewer.caption.width = CAPTION_WIDTH;
    viewer.caption.height = CAPTION_HEIGHT;
    remake_graph(viewer.caption);
    viewer.track = 0;
    frame_loop.game_mode = GAME_MODE_VIEWER;
    // -1 differs from any hit id, so the following mouse move always redraws the caption.
    viewer.previous_hovered = -1;
    viewer_on_mouse_move();
}

// Returns the first control under the point in this order: clickable items as 1 upward, buttons,
// tabs, page buttons, then the character viewer's selector arrows and position axes; 0 for none.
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
        // Four selector rows spaced by the pitch, each as tall as the first character picture; row
        // r's left arrow is 110 + 2r and its right arrow 111 + 2r, so row 2 gives 114 and 115.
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
                // The position already selected gets no id.
                if (k + 1 == viewer.chars.selected) continue;
                if (mx >= v.axis_x[k] && mx < v.axis_x[k] + v.axis_width && my >= v.axis_y &&
                    my < v.axis_y + v.axis_height)
                    return VIEWER_ID_POSITION + k;
            }
    }
    return 0;
}

// Only a recollection view redraws its caption, and only when the hovered id changed; any id that
// is not an item leaves it blank.
void viewer_on_mouse_move() {
    viewer.hovered = hit_test_viewer(frame_state.mouse_x, frame_state.mouse_y);
    if (viewer.hovered != viewer.previous_hovered && view().type == VIEWER_RECOLLECTION &&
        viewer.caption.soft_image >= 0) {
        dxlib_fill_soft_image(viewer.caption.soft_image, 0, 0, 0, 0);
        if (viewer.hovered >= 1 && viewer.hovered <= VIEW_ITEM_COUNT)
            draw_text_into_image(current_page().items[viewer.hovered - 1].caption, 0, 0,
                                 viewer.caption.soft_image,
                                 config.config_slots[SLOT_WINDOW0_CHAR_WIDTH]);
        remake_graph(viewer.caption);
    }
    viewer.previous_hovered = viewer.hovered;
}

void viewer_end_drag() {
    viewer.picture_drag = 0;
}

void viewer_on_wheel() {}

// A press first clears a hidden character layer, then goes to an open full view, then flag bit 2
// closes the viewer; only otherwise does the hovered id pick an action by its range.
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
            viewer_on_mouse_move();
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
        // With the hover cleared, a second press before the mouse moves finds id 0 and does
        // nothing.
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
    // Tab ids switch views: the current one closes before view id - 60 opens.
    if (id < VIEWER_ID_PAGE) {
        close_viewer();
        open_viewer(id - VIEWER_ID_TAB);
        return;
    }
    // Page ids jump straight to a page; current_page pulls one out of range back to 0.
    if (id < VIEWER_ID_SELECTOR) {
        viewer.page = id - VIEWER_ID_PAGE;
        build_viewer_page();
        return;
    }
    if (v.type == VIEWER_CHARACTERS) character_control(id);
}

// Pads the value with spaces to the digit width, so 7 in three digits is "  7"; each space still
// takes a cell, which right-aligns the digits. A width outside 1-4 becomes 3, and a value wider
// than that still draws in full.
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

// draw_counter drives the music room's pulse.
void draw_viewer() {
    ++viewer.draw_counter;
    if (view().type == VIEWER_CHARACTERS)
        draw_character_viewer();
    else
        draw_page_view();
}

// Any open full view is closed before the page graphs are remade.
void rebuild_viewer_graphs() {
    if (view().type == VIEWER_CHARACTERS) {
        rebuild_character_viewer_graphs();
        return;
    }
    close_full_view();
    remake_graph(viewer.base);
    remake_graph(viewer.hover);
    remake_graph(viewer.third);
    remake_graph(viewer.digits);
}

// Save and load stay greyed in the window menu on the return to the adventure mode.
void close_viewer() {
    if (view().type == VIEWER_CHARACTERS) {
        close_character_viewer();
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
    svar(S_MENU_LOCK) = MENU_GREY_SAVE_LOAD;
    update_window_menu(MENU_GREY_SAVE_LOAD);
    frame_loop.game_mode = GAME_MODE_ADVENTURE;
    svar(S_SAVING_MODE) = 0;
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
