/*
 * Draws one whole frame: draw_screen clears the screen, draw_frame picks what the frame shows, and
 * the letterbox bars go on last. A playing movie or a screen drawn alone takes the whole frame.
 * Otherwise the scene layers (background, overlay, scene objects, character sprites) come first,
 * then the message window block, the game mode's screen, the open screens and the transition step.
 * The quake offsets are worked out once per frame in draw_scene_layers and kept in renderer, so
 * objects and the overlay drawn later shake with the scene. Draw routines set the blend opacity
 * they need, and callers set it back to 255 after.
 */
#include "scene/renderer.h"

#include "data/media.h"
#include "platform/graphs.h"
#include "platform/kit.h"
#include "platform/movies.h"
#include "platform/random.h"
#include "scene/layers.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/objects.h"
#include "scene/picture_store.h"
#include "scene/sprites.h"
#include "scene/transitions.h"
#include "screens/game_hooks.h"
#include "screens/panels.h"
#include "screens/screen_handlers.h"
#include "screens/system_menu.h"
#include "script/held_int.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/diagnostics.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "shell/screen_modes.h"

namespace vesk {

// Per-frame state shared by the draw routines: quake offsets, the click mark animation and the
// movie graph.
RendererState renderer;

namespace {

// Slot drawn at step k, by order word S50 (rows) for 3, 4 and 5 sprites.
constexpr int32_t SPRITE_DRAW_ORDER_3[5][3] = {
    {0, 2, 1}, {2, 1, 0}, {0, 1, 2}, {2, 1, 0}, {0, 1, 2}};
// The last entry of a row is drawn last and so lies on top; example: 4 sprites with order 1 draw
// slots 0, 3, 2, 1, leaving slot 1 in front.
constexpr int32_t SPRITE_DRAW_ORDER_4[5][4] = {
    {0, 3, 1, 2}, {0, 3, 2, 1}, {0, 3, 1, 2}, {3, 2, 1, 0}, {0, 1, 2, 3}};
constexpr int32_t SPRITE_DRAW_ORDER_5[5][5] = {
    {0, 4, 1, 3, 2}, {0, 4, 3, 2, 1}, {0, 4, 1, 2, 3}, {4, 3, 2, 1, 0}, {0, 1, 2, 3, 4}};

// Fade alpha runs up to this value on a 16-bit scale; a fade ending here marks the window as
// shown.
constexpr int32_t WINDOW_FADE_FULL = 0xFFFF;

// Alpha blending at this opacity (0-255) holds for every later draw until the next call, which is
// why callers set 255 back after partial opacity.
void set_opacity(int32_t opacity) {
    dxlib_set_draw_blend_mode(kBlendAlpha, opacity);
}

int32_t lb_x() {
    return frame_state.letterbox_x;
}
int32_t lb_y() {
    return frame_state.letterbox_y;
}

// The quake offsets of this frame; the quake decays over 3 x period frames.
void compute_quake_offsets() {
    // Offsets are zeroed every frame, so an ended quake leaves the scene in place.
    renderer.quake_x = renderer.quake_y = 0;
    if (quake.period == 0) quake.type = 0;  // never divide by an unset period
    switch (quake.type) {
        case 1:
        case 2: {
            // Types 1 and 2 swing along one axis with a size that shrinks as count falls; example
            // amplitude 8, period 4: count 4 gives 8, count 3 gives -6, count 2 gives 4.
            int32_t d = quake.amplitude * quake.count / quake.period;
            if (quake.count % 2 != 0) d = -d;
            (quake.type == 1 ? renderer.quake_x : renderer.quake_y) = d;
            break;
        }
        case 3: {
            // Type 3 picks a random offset on each axis within the amplitude, scaled by count /
            // period; a zero span is skipped since % by 0 is undefined.
            const int32_t span = 2 * quake.amplitude;
            if (span != 0) {
                renderer.quake_x =
                    (next_random() % span - quake.amplitude) * quake.count / quake.period;
                renderer.quake_y =
                    (next_random() % span - quake.amplitude) * quake.count / quake.period;
            }
            break;
        }
        default:
            break;
    }
    if (quake.count != 0) {
        // The tick counts 0, 1, 2, so count drops once every three frames; at 0 the quake type and
        // the running effect flag are cleared.
        if (quake.tick++ >= 2) {
            quake.tick = 0;
            if (--quake.count == 0) {
                quake.type = 0;
                transitions.effect_running = 0;
            }
        }
    }
}

const char RETRY_REPORT[] = "\x95\x60\x89\xe6\x83\x8a\x83\x67\x83\x89\x83\x43:";  // 描画リトライ:

// Draws one layered sprite: the body from the body cache, then each further layer from the parts
// cache at the body position plus the part's own offset.
void draw_spr_slot(int32_t slot, int32_t ox, int32_t oy) {
    SpriteSlot& s = sprites.sprite_slots[slot];
    if (s.layer_count <= 0) return;
    int32_t dx = 0, dy = 0, opacity = 255;
    if (slot < SPR_SPRITE_MAX) {
        // Slots below SPR_SPRITE_MAX take an extra offset and opacity from system words holding 8
        // fraction bits; example: a word of 0x1280 moves the sprite 18 pixels.
        dx = system_word(S_SPRITE_DX + slot) >> 8;
        dy = system_word(S_SPRITE_DY + slot) >> 8;
        opacity = system_word(S_SPRITE_OPACITY + slot) >> 8;
    }
    set_opacity(opacity);
    const int32_t body = s.layers[0];
    if (body < 0 || body >= picture_store.sprite_bodies.slot_count) return;
    PartCacheSlot& b = picture_store.sprite_bodies.slots[body];
    // Drawing raises a live body to life 4 and a live part to life 8, so pictures on screen
    // outlast the ageing done by lookups; a freed slot stays free.
    if (b.life != 0) b.life = 4;
    const int64_t x = int64_t{ox} + s.x + dx, y = int64_t{oy} + s.y + dy;
    // A failed body draw skips all the parts, whose positions are relative to it.
    if (dxlib_draw_graph(held_to_int32(x), held_to_int32(y), b.graph, 1) == -1) return;
    for (int32_t i = 1; i < s.layer_count && i < SPRITE_LAYER_MAX; ++i) {
        const int32_t part = s.layers[i];
        if (part < 0 || part >= picture_store.sprite_parts.slot_count) continue;
        PartCacheSlot& p = picture_store.sprite_parts.slots[part];
        if (p.life != 0) p.life = 8;
        const int32_t px = held_to_int32(x + p.x), py = held_to_int32(y + p.y);
        // A failed part draw with a known name is reported, then the picture is loaded again
        // through the picture cache, given life 9 and a new graph, and drawn once more.
        if (dxlib_draw_graph(px, py, p.graph, 1) != -1 || p.name.empty()) continue;
        report_script_error(report_runtime, RETRY_REPORT + p.name);
        int32_t w = 0, h = 0;
        const int32_t image = load_graphic(p.name, &w, &h);
        p.soft_image = image;
        p.life = 9;
        if (image != -1) {
            p.width = w;
            p.height = h;
        }
        dxlib_delete_graph(p.graph);
        p.graph = dxlib_create_graph_from_soft_image(image);
        dxlib_draw_graph(px, py, p.graph, 1);
    }
}

// Draws a whole-sprite slot at its own alpha; zoom 0 draws unscaled at x, y, any other zoom is a
// percentage of the stored size around the centre point; example width 200, zoom 150, centre_x
// 400: 300 wide, from ox + 250 to ox + 550.
void draw_char_slot(int32_t slot, int32_t ox, int32_t oy) {
    SpriteSlot& s = sprites.sprite_slots[slot];
    const int32_t body = s.layers[0];
    if (body < 0 || body >= picture_store.sprite_bodies.slot_count) return;
    set_opacity(s.alpha);
    PartCacheSlot& b = picture_store.sprite_bodies.slots[body];
    if (b.life != 0) b.life = 4;
    if (s.zoom == 0) {
        dxlib_draw_graph(held_to_int32(int64_t{ox} + s.x), held_to_int32(int64_t{oy} + s.y),
                         b.graph, 1);
        return;
    }
    const int64_t w = int64_t{s.width} * s.zoom / 100;
    const int64_t h = int64_t{s.height} * s.zoom / 100;
    const int64_t left = ox + s.centre_x - w / 2;
    const int64_t top = oy + s.centre_y - h / 2;
    dxlib_draw_extend_graph(held_to_int32(left), held_to_int32(top), held_to_int32(left + w),
                            held_to_int32(top + h), b.graph, 1);
}

void draw_character_sprites(int32_t ox, int32_t oy) {
    const int32_t count = sprites.sprite_count;
    // A count of -1 selects the whole-sprite mode, drawing every slot that holds a body in slot
    // order; otherwise the first count steps follow the S50 order.
    if (count == -1) {
        for (int32_t slot = 0; slot < SPRITE_SLOT_COUNT; ++slot)
            if (sprites.sprite_slots[slot].layers[0] != -1) draw_char_slot(slot, ox, oy);
        return;
    }
    const int32_t order = system_word(S_SPRITE_ORDER);
    for (int32_t k = 0; k < count && k < SPRITE_SLOT_COUNT; ++k)
        draw_spr_slot(sprite_draw_slot(count, order, k), ox, oy);
}

// S_OVERLAY_ORDER picks one of three places for the overlay: 1 under the objects and sprites, 0
// over the sprites, 2 over the message window.
void draw_overlay_at(int32_t place, int32_t ox, int32_t oy) {
    if (system_word(S_OVERLAY_ORDER) == place) draw_overlay_layer(ox, oy);
}

// The message window block: window, text, face, second window, name plate, quick buttons.
void draw_message_window() {
    WindowFade& fade = window_fade;
    // Alpha moves by step once per frame, and the last frame sets it to the target, so an uneven
    // step cannot leave it off the target.
    if (fade.frames_left != 0) {
        fade.alpha += fade.step;
        if (--fade.frames_left <= 0) {
            fade.frames_left = 0;
            fade.alpha = fade.target;
            if (fade.target == WINDOW_FADE_FULL) system_word(S_WINDOW_SHOWN) = 1;
        }
    }
    // The frame that ends a fade already draws as without one: a finished fade-out shows
    // nothing, a finished fade-in the full window.
    const bool fading = fade.frames_left != 0;
    const int32_t g67 = setting(SETTING_WINDOW_OPACITY);
    // The window takes G67 scaled by alpha over 65536, the text alpha over 256; example alpha
    // 0x8000 with G67 200 gives window 100 and text 128.
    const int32_t window_opacity =
        fading ? static_cast<int32_t>(int64_t{fade.alpha} * g67 >> 16) : g67;
    const int32_t text_opacity = fading ? fade.alpha >> 8 : 255;
    // A hidden window still draws while a fade runs, which lets a fade-in show before
    // S_WINDOW_SHOWN is set.
    if (system_word(S_WINDOW_SHOWN) == 0 && !fading) return;

    const int32_t layout = system_word(S_WINDOW_LAYOUT);
    const int64_t wx64 = int64_t{lb_x()} + system_word(S_WINDOW_X);
    const int64_t wy64 = int64_t{lb_y()} + system_word(S_WINDOW_Y);
    const int32_t wx = held_to_int32(wx64), wy = held_to_int32(wy64);
    set_opacity(window_opacity);
    // The full-text layout draws its text with no window picture behind it.
    if (layout != WINDOW_LAYOUT_FULL_TEXT) dxlib_draw_graph(wx, wy, window_graphs.window, 1);
    set_opacity(text_opacity);
    draw_message_glyphs();
    // The face adds the quake offsets, so it shakes even though the window does not.
    if (face_picture.shown != 0) {
        const int64_t fx = int64_t{lb_x()} + renderer.quake_x + face_picture.x;
        const int64_t fy = int64_t{lb_y()} + renderer.quake_y + face_picture.y;
        dxlib_draw_graph(held_to_int32(fx), held_to_int32(fy), face_picture.base_graph, 1);
        if (face_picture.part_graph != -1)
            dxlib_draw_graph(held_to_int32(fx + face_picture.part_x),
                             held_to_int32(fy + face_picture.part_y), face_picture.part_graph, 1);
        // Layout 1 draws neither the face frame nor the second window.
        if (layout != 1 && window_graphs.face_frame != -1)
            dxlib_draw_graph(wx, wy, window_graphs.face_frame, 1);
    }
    if (window_opacity != 0 && layout != 1 && window_graphs.second_window != -1)
        dxlib_draw_graph(wx, wy, window_graphs.second_window, 1);
    if (message_text.name_plate_state != 0) {
        const ConfigSlots& slots = config.config_slots;
        const int32_t nox = slots[SLOT_NAME_TEXT_X], noy = slots[SLOT_NAME_TEXT_Y];
        // Plate mode 0 places the plate at its S offsets from the window and the name text at the
        // config offsets from the plate; any other mode puts the name text at those offsets from
        // the window, with no plate.
        if (slots[SLOT_NAME_PLATE_MODE] == 0) {
            const int64_t px = wx64 + system_word(S_NAME_PLATE_X);
            const int64_t py = wy64 + system_word(S_NAME_PLATE_Y);
            set_opacity(g67);
            dxlib_draw_graph(held_to_int32(px), held_to_int32(py), window_graphs.name_plate, 1);
            set_opacity(text_opacity);
            dxlib_draw_graph(held_to_int32(px + nox), held_to_int32(py + noy),
                             window_graphs.name_text, 1);
        } else {
            dxlib_draw_graph(held_to_int32(wx64 + nox), held_to_int32(wy64 + noy),
                             window_graphs.name_text, 1);
        }
    }
    draw_quick_buttons(0);
    game_hook_draw();
}

void draw_click_wait_icon() {
    if (screen_state.overlay_screen != OVERLAY_NONE ||
        frame_loop.game_mode != GAME_MODE_ADVENTURE || script_state.wait_state == WAIT_NONE ||
        message_text.skip_active != 0)
        return;
    const ConfigSlots& slots = config.config_slots;
    // The mark moves to the next cell every SLOT_CLICK_MARK_FRAMES frames and wraps after the last
    // one; each cell is a source rectangle in one strip, example cell width 32, cell 2: source x
    // 64.
    if (++renderer.click_wait_tick >= slots[SLOT_CLICK_MARK_FRAMES]) {
        renderer.click_wait_tick = 0;
        if (++renderer.click_wait_cell >= slots[SLOT_CLICK_MARK_CELLS])
            renderer.click_wait_cell = 0;
    }
    int64_t x = lb_x(), y = lb_y();
    // Layouts other than 0 to 2 draw no mark.
    switch (system_word(S_WINDOW_LAYOUT)) {
        case 0:
            x += int64_t{system_word(S_WINDOW_X)} + slots[SLOT_CLICK_MARK_X];
            y += int64_t{system_word(S_WINDOW_Y)} + slots[SLOT_CLICK_MARK_Y];
            break;
        case 1:
        case 2:
            // The text engine places the mark inside the window, like the layout-0 offsets.
            x += int64_t{system_word(S_WINDOW_X)} + system_word(S_CLICK_MARK_X);
            y += int64_t{system_word(S_WINDOW_Y)} + system_word(S_CLICK_MARK_Y);
            break;
        default:
            return;
    }
    const int32_t cw = window_graphs.click_wait_cell_width;
    dxlib_draw_rect_graph(held_to_int32(x), held_to_int32(y), renderer.click_wait_cell * cw, 0, cw,
                          window_graphs.click_wait_height, window_graphs.click_wait, 1);
}

// A movie that stopped is let go here; its last frame shows black.
void draw_movie() {
    // Any state but 1 is taken as a finished movie: its graph is paused and deleted, the running
    // effect flag cleared and the extracted media removed.
    if (dxlib_get_movie_state_graph(renderer.movie_graph) != 1) {
        dxlib_pause_movie_to_graph(renderer.movie_graph);
        dxlib_sleep(100);
        dxlib_delete_graph(renderer.movie_graph);
        renderer.movie_graph = -1;
        dxlib_sleep(100);
        transitions.effect_running = 0;
        delete_extracted_media();
    }
    // The movie is stretched over the game area inside the letterbox and drawn without
    // transparency.
    dxlib_draw_extend_graph(lb_x(), lb_y(), lb_x() + frame_state.game_width,
                            lb_y() + frame_state.game_height, renderer.movie_graph, 0);
}

// The overlay screen, the panel and the menu, in that order: the menu is always on top.
void draw_open_screens(const ScreenHandlerSet* over) {
    if (over != nullptr && over->draw != nullptr) over->draw();
    if (panel_state.panel_kind != PANEL_NONE) kConfirmationPanel.draw();
    if (screen_state.system_menu_open != 0) kSystemMenuScreen.draw();
}

// The bars follow the flags the screen modes keep beside the offsets.
void draw_letterbox() {
    // Side bars are lx wide on both edges; the top bar is left off while the system menu is open,
    // the bottom bar never.
    const int32_t lx = lb_x(), ly = lb_y();
    const int32_t dw = frame_state.display_width, dh = frame_state.display_height;
    const int32_t flags = screen_modes.letterbox_flags;
    const uint32_t black = dxlib_get_color(0, 0, 0);
    if ((flags & LETTERBOX_SIDES) != 0) {
        dxlib_draw_box(0, 0, lx, dh, black, 1);
        dxlib_draw_box(dw - lx, 0, dw, dh, black, 1);
    }
    if ((flags & LETTERBOX_TOP_BOTTOM) != 0) {
        if (screen_state.system_menu_open == 0) dxlib_draw_box(0, 0, dw, ly, black, 1);
        dxlib_draw_box(0, dh - ly, dw, dh, black, 1);
    }
}

// The scene's layers up to its message window.
void draw_scene_layers() {
    compute_quake_offsets();
    const int32_t ox = lb_x() + renderer.quake_x;
    const int32_t oy = lb_y() + renderer.quake_y;
    draw_background_layer(ox, oy);
    draw_overlay_at(1, ox, oy);
    // Scene objects on layer 1 lie under the sprites, layer 2 over them, layer 3 over the message
    // window.
    draw_scene_objects(1);
    draw_character_sprites(ox, oy);
    // Resets the opacity the last sprite left set.
    set_opacity(255);
    draw_overlay_at(0, ox, oy);
    draw_scene_objects(2);
}

// The message window and what lies on it.
void draw_window_layers() {
    draw_message_window();
    set_opacity(255);
    draw_click_wait_icon();
    draw_scene_objects(3);
    draw_overlay_at(2, lb_x() + renderer.quake_x, lb_y() + renderer.quake_y);
}

// What the frame shows, up to the letterbox: the game mode's screen (over the scene, or in
// its place) and everything over it.
void draw_frame() {
    // A playing movie replaces the whole frame, open screens and transition step included.
    if (renderer.movie_graph != -1) {
        draw_movie();
        return;
    }
    const ScreenHandlerSet* over = overlay_screen_handlers();
    if (has_flag(over, SCREEN_DRAWN_ALONE)) {
        over->draw();
        return;
    }
    const ScreenHandlerSet* mode = game_mode_handlers();
    if (has_flag(mode, SCREEN_OVER_SCENE)) {
        draw_scene_layers();
        if (!has_flag(over, SCREEN_HIDES_WINDOW)) {
            draw_window_layers();
            // This return skips the mode screen, the open screens and the transition step for the
            // frame.
            if (has_flag(over, SCREEN_SHOWN_IN_SCENE)) return;
            if (mode->draw != nullptr) mode->draw();
        }
    } else if (mode != nullptr && mode->draw != nullptr) {
        mode->draw();
        // A mode drawn alone likewise skips the open screens and the transition step.
        if (has_flag(mode, SCREEN_DRAWN_ALONE)) return;
    }
    draw_open_screens(over);
    // The transition steps after everything it covers has been drawn.
    step_transition();
    set_opacity(255);
}

}  // namespace

int32_t sprite_draw_slot(int32_t count, int32_t order, int32_t k) {
    // Two sprites swap for odd orders below 5; example order 3, step 0 gives slot 1.
    if (count == 1) return 0;
    if (count == 2) return order % 2 != 0 && order < 5 ? 1 - k : k;
    // For 3 to 5 sprites, an order outside 0 to 4 or a step outside the count falls back to slot
    // order.
    if (order < 0 || order >= 5 || k < 0 || k >= count) return k;
    switch (count) {
        case 3:
            return SPRITE_DRAW_ORDER_3[order][k];
        case 4:
            return SPRITE_DRAW_ORDER_4[order][k];
        case 5:
            return SPRITE_DRAW_ORDER_5[order][k];
        default:
            return k;  // more sprites than the order tables know: slot order
    }
}

void draw_scene_objects(int32_t layer) {
    const int32_t ox = lb_x() + renderer.quake_x;
    const int32_t oy = lb_y() + renderer.quake_y;
    for (int32_t i = 0; i < SCENE_OBJECT_COUNT; ++i) {
        // Each object owns eight words from S_OBJECTS: word 0 its layer, 1 and 2 its position, 3
        // its opacity; only objects whose word 0 equals layer are drawn.
        const int32_t* w = &system_word(S_OBJECTS + 8 * i);
        if (w[0] != layer) continue;
        set_opacity(w[3]);
        dxlib_draw_graph(held_to_int32(int64_t{ox} + w[1]), held_to_int32(int64_t{oy} + w[2]),
                         scene_objects.graphs[i], 1);
    }
    set_opacity(255);
}

void draw_screen() {
    // While the history rewind overlay is open, a changed text layer image gets a fresh graph
    // before drawing, and the flag is cleared so this happens once per change.
    if (screen_state.overlay_screen == OVERLAY_HISTORY_REWIND &&
        window_graphs.text_layer_changed != 0) {
        dxlib_delete_graph(window_graphs.text_layer_graph);
        window_graphs.text_layer_graph =
            dxlib_create_graph_from_soft_image(window_graphs.text_layer_image);
        window_graphs.text_layer_changed = 0;
    }
    dxlib_clear_draw_screen();
    set_opacity(255);
    draw_frame();
    set_opacity(255);
    draw_letterbox();
    frame_state.skipped_frames = 0;
}

}  // namespace vesk
