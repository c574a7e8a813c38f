#include "scene/objects.h"

#include <string>
#include <vector>

#include "platform/graphs.h"
#include "platform/input.h"
#include "platform/kit.h"
#include "platform/soft_image.h"
#include "scene/image_ops.h"
#include "scene/layers.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/picture_store.h"
#include "scene/rule_sets.h"
#include "scene/transitions.h"
#include "screens/cg_registry.h"
#include "screens/game_hooks.h"
#include "screens/screen_openers.h"
#include "script/fields.h"
#include "script/held_int.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/diagnostics.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"

namespace vesk {

SceneObjectState scene_objects;
QuakeState quake;
FacePicture face_picture;

namespace {

// Words of an object: layer, x, y, opacity, three cleared by OBJ_SET, one free.
enum ObjectWord : int { OBJ_LAYER = 0, OBJ_X = 1, OBJ_Y = 2, OBJ_OPACITY = 3 };

// Lines of a face definition: the base and one part.
constexpr int32_t FACE_DEFINITION_LINES = 2;

int32_t& object_word(int32_t slot, int word) {
    return system_word(S_OBJECTS + 8 * slot + word);
}

bool valid_slot(int32_t slot) {
    return slot >= 0 && slot < SCENE_OBJECT_COUNT;
}

void drop_graph(int32_t& graph) {
    dxlib_delete_graph(graph);
    graph = -1;
}

// Fetches the object's picture and makes its graph; -1 when the picture is missing.
void load_object_picture(int32_t slot) {
    int32_t w = 0, h = 0;
    const int32_t image = load_graphic(scene_objects.names[slot], &w, &h);
    scene_objects.soft_images[slot] = image;
    scene_objects.graphs[slot] = image == -1 ? -1 : dxlib_create_graph_from_soft_image(image);
}

int32_t wrap_int32(int64_t v) {
    return static_cast<int32_t>(v);  // words wrap as the scripts' arithmetic does
}

// S190 when the text runs over `width` pixels of the normal layout's text area; skipped
// without a character width to divide by.
void set_line_chars(int32_t width) {
    const ConfigSlots& slots = config.config_slots;
    if (slots[SLOT_WINDOW0_CHAR_WIDTH] < 1) return;
    system_word(S_LINE_CHARS) =
        (slots[SLOT_WINDOW0_TEXT_WIDTH] - width) / slots[SLOT_WINDOW0_CHAR_WIDTH] - 1;
}

// The face's x by the x anchor mode; an unknown mode keeps the x it had.
void place_face_x(int32_t width, int32_t fx) {
    const int64_t ax = config.face_anchor_x;
    switch (config.face_anchor_x_mode) {
        case 0:
            face_picture.x = held_to_int32(ax + fx);
            break;
        case 1:
            face_picture.x = held_to_int32(ax - width / 2 + fx);
            break;
        case 2:
            face_picture.x = held_to_int32(ax - width + fx);
            break;
        default:
            break;
    }
}

// The base picture is shown: text shift and line length follow the face's width when the
// configuration asks for it.
void shift_text_for_face(int32_t width) {
    if (config.face_text_shift == 0) return;
    face_picture.text_shift = width;
    set_line_chars(width);
}

// A '#' definition from the sprite rule set: a base line and a part line. False when the
// rule set has no such definition.
bool set_face_definition(const std::string& n) {
    std::vector<std::string> lines;
    if (!find_rule_definition(rule_sets.sprite_rules, n, FACE_DEFINITION_LINES, lines)) {
        // "GRA:" + N + " がない"
        report_script_error(report_runtime, "GRA:" + n + " \x82\xaa\x82\xc8\x82\xa2");
        return false;
    }
    if (lines.empty()) return true;
    int32_t w = 0, h = 0;
    const std::string& base = lines[0];
    face_picture.base_image = load_graphic(get_list_field(base, 0), &w, &h);
    if (face_picture.base_image == -1) {
        face_picture.text_shift = 0;
        face_picture.shown = 0;
        face_picture.face_name.clear();
        set_line_chars(0);
    } else {
        face_picture.base_graph = dxlib_create_graph_from_soft_image(face_picture.base_image);
        place_face_x(w, get_list_field_pixels(base, 1));
        const int64_t fy = get_list_field_pixels(base, 2);
        const int64_t ay = config.face_anchor_y;
        // The window's place is a word that saves and scripts may set to anything.
        const int64_t wy = system_word(S_WINDOW_Y);
        const int64_t wh = message_window.window_height;
        switch (config.face_anchor_y_mode) {
            case 0:
                face_picture.y = held_to_int32(wy + wh - h + ay + fy);
                break;
            case 1:
                face_picture.y = held_to_int32(wy + ay - h / 2 + fy);
                break;
            case 2:
                face_picture.y = held_to_int32(wy + wh - ay + fy);
                break;
            default:
                break;
        }
        shift_text_for_face(w);
        face_picture.shown = 1;
    }
    if (lines.size() < 2) return true;
    const std::string& part = lines[1];
    face_picture.part_image = load_graphic(get_list_field(part, 0), &w, &h);
    face_picture.part_graph = face_picture.part_image == -1
                                  ? -1
                                  : dxlib_create_graph_from_soft_image(face_picture.part_image);
    face_picture.shown = 2;
    face_picture.part_x = get_list_field_pixels(part, 1);
    face_picture.part_y = get_list_field_pixels(part, 2);
    return true;
}

// A plain picture; a missing one leaves the face without graphs.
void set_face_plain(const std::string& n) {
    int32_t w = 0, h = 0;
    face_picture.base_image = load_graphic(n, &w, &h);
    if (face_picture.base_image == -1) return;
    face_picture.base_graph = dxlib_create_graph_from_soft_image(face_picture.base_image);
    place_face_x(w, 0);
    const int64_t ay = config.face_anchor_y;
    const int64_t wy = system_word(S_WINDOW_Y);
    const int64_t wh = message_window.window_height;
    switch (config.face_anchor_y_mode) {
        case 0:
            face_picture.y = held_to_int32(wy + wh - h + ay);
            break;
        case 1:
            face_picture.y = held_to_int32(wy + wh + ay);
            break;
        default:
            // No rule of its own: placed as a definition's base is in mode 2.
            face_picture.y = held_to_int32(wy + wh - ay);
            break;
    }
    shift_text_for_face(w);
    face_picture.shown = 1;
}

bool fast_effects() {
    return message_text.skip_active != 0 || setting(SETTING_FAST_EFFECTS) != 0;
}

}  // namespace

void set_scene_object(int32_t slot, std::string_view name, int32_t x, int32_t y) {
    if (!valid_slot(slot)) return;
    object_word(slot, OBJ_LAYER) = 2;
    object_word(slot, OBJ_X) = x;
    object_word(slot, OBJ_Y) = y;
    object_word(slot, OBJ_OPACITY) = 255;
    for (int k = 4; k <= 6; ++k)
        object_word(slot, k) = 0;
    scene_objects.names[slot] = std::string(name);
    drop_graph(scene_objects.graphs[slot]);
    load_object_picture(slot);
}

void delete_scene_object(int32_t slot) {
    const bool all = slot == 255 || slot == -1;
    if (!all && !valid_slot(slot)) return;
    const int32_t first = all ? 0 : slot;
    const int32_t last = all ? SCENE_OBJECT_COUNT - 1 : slot;
    for (int32_t i = first; i <= last; ++i) {
        if (object_word(i, OBJ_LAYER) != 0) drop_graph(scene_objects.graphs[i]);
        object_word(i, OBJ_LAYER) = 0;
        scene_objects.names[i].clear();
    }
}

void animate_scene_object(int32_t kind, int32_t slot, int32_t time, int32_t x, int32_t y) {
    if (!valid_slot(slot) || kind < 0 || kind > 2) return;
    int32_t& ox = object_word(slot, OBJ_X);
    int32_t& oy = object_word(slot, OBJ_Y);
    int32_t& opacity = object_word(slot, OBJ_OPACITY);
    int32_t tx = x, ty = y;
    if (kind == 0) {
        // Fading in: from the given point back to where the object stands.
        tx = ox;
        ty = oy;
        ox = x;
        oy = y;
    }
    const int32_t final_opacity = kind == 1 ? 0 : 255;
    // A negative time has no steps either: the object lands at once.
    const int32_t steps = time <= 0 ? 0 : time / (fast_effects() ? 64 : 16);
    if (steps > 0) {
        const int32_t x0 = ox, y0 = oy;
        const int64_t dx = (int64_t{tx} - x0) / steps;
        const int64_t dy = (int64_t{ty} - y0) / steps;
        frame_state.skipped_frames = 0;
        for (int32_t i = 0; i < steps; ++i) {
            ox = wrap_int32(x0 + i * dx);
            oy = wrap_int32(y0 + i * dy);
            switch (kind) {
                case 0:
                    opacity = static_cast<int32_t>((int64_t{i} + 1) * 255 / steps);
                    break;
                case 1:
                    opacity = static_cast<int32_t>((int64_t{steps} - i) * 255 / steps);
                    break;
                default:
                    opacity = 255;
                    break;
            }
            i += run_blocking_frame();
        }
    }
    ox = tx;
    oy = ty;
    opacity = final_opacity;
}

void restore_scene_objects() {
    for (int32_t i = 0; i < SCENE_OBJECT_COUNT; ++i) {
        drop_graph(scene_objects.graphs[i]);
        if (object_word(i, OBJ_LAYER) != 0 && !scene_objects.names[i].empty())
            load_object_picture(i);
    }
}

void set_face_picture(std::string_view name, int32_t transition) {
    const std::string n = filter_graphic_name(name);
    face_picture.face_name = n;
    drop_graph(face_picture.base_graph);
    drop_graph(face_picture.part_graph);
    if (n.empty()) {
        face_picture.shown = 0;
        face_picture.face_name.clear();
        // The text gets back the room the face took; a layout applied later (a new game,
        // the return to the title) restores the full line and would otherwise run it past
        // the text area by the width of a face that is no longer there.
        if (face_picture.text_shift != 0) {
            face_picture.text_shift = 0;
            set_line_chars(0);
        }
        return;
    }
    if (n[0] == '#') {
        // A definition the rule set lacks starts no transition.
        if (!set_face_definition(n)) return;
    } else {
        set_face_plain(n);
    }
    if (transition >= 0) start_transition(transition);
}

void scroll_picture(std::string_view name, int32_t direction, int32_t speed) {
    // Directions and speeds outside the tables have no distance or step.
    if (direction < 0 || direction > 3 || speed < 0 || speed > 5) return;
    mark_cg_seen(name);
    int32_t w = 0, h = 0;
    const int32_t soft = load_graphic(name, &w, &h);
    if (soft == -1) return;
    const int32_t graph = dxlib_create_graph_from_soft_image(soft);
    update_window_menu(MENU_GREY_ALL);

    const int32_t gw = frame_state.game_width, gh = frame_state.game_height;
    int32_t start_x = 0, start_y = 0, step_x = 0, step_y = 0, distance = 0;
    int32_t view_x = 0, view_y = 0;
    switch (direction) {
        case 0:
            start_y = gh - h;
            step_y = 1;
            distance = h - gh;
            break;
        case 1:
            start_x = gw - w;
            step_x = 1;
            distance = w - gw;
            break;
        case 2:
            step_y = -1;
            distance = h - gh;
            view_y = h - gh;
            break;
        default:
            step_x = -1;
            distance = w - gw;
            view_x = w - gw;
            break;
    }
    const int32_t pixels = 1 << speed;

    // The background becomes the end view before the scroll runs, so an early stop shows it.
    const int32_t view = dxlib_make_soft_image(gw, gh);
    blit_image_rect(view, 0, 0, soft, view_x, view_y, gw, gh);
    dxlib_delete_graph(layers.background.graph);
    layers.background.graph = dxlib_create_graph_from_soft_image(view);
    dxlib_delete_soft_image(view);

    for (int32_t i = 0; i < distance && dxlib_get_mouse_input() == 0; i += pixels) {
        dxlib_clear_draw_screen();
        dxlib_set_draw_blend_mode(kBlendAlpha, 255);
        dxlib_draw_graph(frame_state.letterbox_x + start_x + i * step_x,
                         frame_state.letterbox_y + start_y + i * step_y, graph, 0);
        dxlib_screen_flip();
    }
    dxlib_delete_graph(graph);
    update_window_menu(MENU_GREY_NONE);
}

}  // namespace vesk
