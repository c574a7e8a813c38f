/*
 * Drives the gallery's character viewer, where one position, or three, each show a chosen
 * character with a body and a face. compose_sprite builds a sprite name from the character, body
 * and face names and accepts it only when the sprite rules list it. render_character_panels kind 0
 * lays those names into sprite slots and writes the text panels, kind 1 sets the background, and
 * kind 2 remakes the panel graphs, so soft-image changes show only after kind 2. character_control
 * steps the selected position's choices and falls back to body and face 0 when no sprite results;
 * draw_character_viewer animates a hide fade that slides the sprites and fades the interface.
 */
#include "screens/gallery_viewer_internal.h"

#include <algorithm>
#include <string>

#include "platform/graphs.h"
#include "platform/sjis.h"
#include "platform/soft_image.h"
#include "scene/layers.h"
#include "scene/message_text.h"
#include "scene/picture_store.h"
#include "scene/rule_sets.h"
#include "scene/sprites.h"
#include "scene/transitions.h"
#include "shell/config.h"
#include "shell/frame_state.h"

namespace vesk {

namespace {

constexpr std::string_view kNobody = "\x82\xc8\x82\xb5";           // なし
constexpr std::string_view kUnknown = "\x81\x48\x81\x48\x81\x48";  // ？？？

// The dimming layer, made in code after the pictures from the archives.
constexpr int32_t kDarkLayer = CHARVIEW_PICTURE_COUNT - 1;

// The nobody and unknown labels mark an empty position, which gets no sprite and no body or face
// text.
bool is_placeholder_name(std::string_view label) {
    return label == kNobody || label == kUnknown;
}

// Out-of-range indices fall back to character 0.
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
    // The character name is followed by the body and face names and upper-cased with to_upper_sjis
    // before the rule lookup.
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
    const int32_t cw = config.config_slots[SLOT_WINDOW0_CHAR_WIDTH];
    const int32_t len = static_cast<int32_t>(text.size());
    // Centres the text by counting each byte as half a character width: panel width 200, 4 bytes
    // and width 24 give (200 - 48) / 2 = 76.
    draw_text_into_image(text, (panel.width - len * cw / 2) / 2, 0, panel.soft_image, cw);
}

// Wraps into 0 to count - 1 for negative values too, so -1 with count 5 gives 4; a count of 0 or
// less gives 0.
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
    // With no parts to step through, it only reports whether the current sprite composes.
    if (count <= 0) return render_character_panels(0) == 0;
    // Each index is tried at most once: index 2 of 3 stepping by 1 tries 0, then 1, then 2 again.
    for (int32_t tries = 0; tries < count; ++tries) {
        index = wrap(index + delta, count);
        if (render_character_panels(0) == 0) return true;
    }
    return false;
}

// Positions are in game coordinates, shifted by the letterbox offset.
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
    // Drawing a cached picture resets its life to 4 for bodies and 8 for parts; a life of 0 is
    // left alone.
    if (b.life != 0) b.life = 4;
    const int32_t ox = frame_state.letterbox_x + x, oy = frame_state.letterbox_y + s.y;
    dxlib_draw_graph(ox, oy, b.graph, 1);
    for (int32_t i = 1; i < s.layer_count && i < SPRITE_LAYER_MAX; ++i) {
        const int32_t part = s.layers[i];
        if (part < 0 || part >= picture_store.sprite_parts.slot_count) continue;
        PartCacheSlot& q = picture_store.sprite_parts.slots[part];
        if (q.life != 0) q.life = 8;
        // Each part sits at its own offset from the body's corner.
        dxlib_draw_graph(ox + q.x, oy + q.y, q.graph, 1);
    }
}

}  // namespace

void character_control(int32_t id) {
    const ViewDefinition& v = view();
    CharacterViewer& c = viewer.chars;
    // Clamps the selected position to 0 through 3 before it indexes the per-position arrays.
    if (c.selected < 0 || c.selected > 3) c.selected = 0;
    const int32_t p = c.selected;
    // Ids at even offsets from VIEWER_ID_SELECTOR step back and odd ones step forward;
    // draw_character_viewer gives row r's left arrow the id VIEWER_ID_SELECTOR + 2 * r.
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
            // Any other id picks a position: VIEWER_ID_POSITION + k selects position k + 1,
            // matching the markers drawn in draw_character_viewer.
            c.selected = id - VIEWER_ID_POSITION + 1;
            ok = render_character_panels(0) == 0;
            break;
    }
    // When no sprite could be composed, the selected position drops back to body 0 and face 0 and
    // is laid out again.
    if (!ok) {
        c.body[c.selected] = 0;
        c.face[c.selected] = 0;
        render_character_panels(0);
    }
    // Every control ends with kind 2, so the rewritten panels get fresh graphs.
    render_character_panels(2);
}

void draw_character_viewer() {
    const ViewDefinition& v = view();
    CharacterViewer& c = viewer.chars;
    const int32_t W = frame_state.game_width;
    // The fade moves 20 per frame toward 100 while hidden and toward 0 otherwise, so a full change
    // takes 5 frames.
    c.hide_fade = c.hide ? std::min(c.hide_fade + 20, 100) : std::max(c.hide_fade - 20, 0);
    const int32_t fade = c.hide_fade;
    draw_background_layer(frame_state.letterbox_x, frame_state.letterbox_y);
    dxlib_set_draw_blend_mode(kBlendAlpha, 255);
    if (v.three_positions) {
        // The selected position is drawn last: selecting position 1 draws 3, then 2, then 1.
        static const int32_t kOrders[3][3] = {{3, 2, 1}, {1, 3, 2}, {1, 2, 3}};
        const int32_t* order = kOrders[c.selected >= 1 && c.selected <= 3 ? c.selected - 1 : 0];
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t pos = order[k];
            // The dimming layer goes in just before the third, selected sprite, so only the other
            // two are dimmed; it fades out as the hide fade rises.
            if (k == 2 && c.pictures[kDarkLayer].graph >= 0) {
                dxlib_set_draw_blend_mode(kBlendAlpha, (100 - fade) * 255 / 100);
                draw_picture(c.pictures[kDarkLayer], 0, 0);
                dxlib_set_draw_blend_mode(kBlendAlpha, 255);
            }
            if (is_placeholder_name(character_at(c.character[pos]).who.label)) continue;
            const SpriteSlot& s = sprites.sprite_slots[pos - 1];
            // At fade 100 a sprite keeps its slot x. At fade 0 it sits at half its distance from
            // centre, shifted left by a quarter width, so W 800 and x 600 give 300.
            draw_sprite_slot_at(
                pos - 1, (s.x - W / 2) * (fade + 100) / 200 + W / 2 - W * (100 - fade) / 400);
        }
    } else {
        // A single-position view draws slot 0 at its own x, with no slide.
        draw_sprite_slot_at(0, sprites.sprite_slots[0].x);
    }
    // The panel, selectors and buttons fade out together as the hide fade rises.
    dxlib_set_draw_blend_mode(kBlendAlpha, (100 - fade) * 255 / 100);
    draw_picture(c.pictures[10], v.panel_position.x, v.panel_position.y);
    const ViewCharacter& ch =
        character_at(c.character[c.selected >= 0 && c.selected <= 3 ? c.selected : 0]);
    for (int32_t r = 0; r < 4; ++r) {
        const int32_t y = v.selector_y + r * v.selector_pitch;
        draw_picture(c.pictures[1], v.selector_label_x, y);
        draw_picture(c.panels[r], v.selector_label_x, y + v.selector_text_offset);
        // The body and face rows show arrows only when there is more than one choice.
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
            // A marker is lit when hovered or when its position is selected, using pictures 14 to
            // 16 in place of 11 to 13.
            const bool on = viewer.hovered == VIEWER_ID_POSITION + k || c.selected == k + 1;
            draw_picture(c.pictures[(on ? 14 : 11) + k], v.axis_x[k], v.axis_y);
        }
    dxlib_set_draw_blend_mode(kBlendNone, 255);
}

void open_character_viewer() {
    const ViewDefinition& v = view();
    CharacterViewer& c = viewer.chars;
    // Every picture except the last comes from the named archive pictures, each freed first so
    // reopening drops the old copy.
    for (int32_t k = 0; k < CHARVIEW_PICTURE_COUNT - 1; ++k) {
        free_picture(c.pictures[k]);
        c.pictures[k] = load_own_copy(CHARVIEW_PICTURE_NAMES[k]);
        remake_graph(c.pictures[k]);
    }
    free_picture(c.pictures[kDarkLayer]);
    // The dimming layer is made only when the view asks for it, and it covers the whole game area
    // in the view's colour.
    if (v.has_dark_layer) {
        ViewerPicture& d = c.pictures[kDarkLayer];
        d.width = frame_state.game_width;
        d.height = frame_state.game_height;
        d.soft_image = dxlib_make_soft_image(d.width, d.height);
        dxlib_fill_soft_image(d.soft_image, v.dark_colour[0], v.dark_colour[1], v.dark_colour[2],
                              v.dark_colour[3]);
        remake_graph(d);
    }
    for (auto& panel : c.panels) {
        free_picture(panel);
        // Panels take the size of picture 1, the selector label they are drawn over, and get no
        // image when that size is 0.
        panel.width = c.pictures[1].width;
        panel.height = c.pictures[1].height;
        if (panel.width > 0 && panel.height > 0) {
            panel.soft_image = dxlib_make_soft_image(panel.width, panel.height);
            dxlib_fill_soft_image(panel.soft_image, 0, 0, 0, 0);
        }
    }
    // Sprites and text come first, then the background, and kind 2 last so the freshly written
    // panels get graphs.
    render_character_panels(0);
    render_character_panels(1);
    render_character_panels(2);
}

void close_character_viewer() {
    for (auto& p : viewer.chars.pictures)
        free_picture(p);
    for (auto& p : viewer.chars.panels)
        free_picture(p);
    // Drops the sprite caches and returns to the background saved in viewer.bg_name with a quick
    // fade.
    clear_sprite_caches(-1);
    set_background(viewer.bg_name, TRANSITION_FADE_QUICK);
}

// Remakes every graph from the soft images kept for pictures and panels, then shows the current
// background and sprites again.
void rebuild_character_viewer_graphs() {
    for (auto& p : viewer.chars.pictures)
        remake_graph(p);
    render_character_panels(2);
    const std::string shown = layers.background.bg_name;  // the chosen background
    set_background(shown, -1);
    show_character_sprites(-1);
}

int32_t render_character_panels(int32_t kind) {
    const ViewDefinition& v = view();
    CharacterViewer& c = viewer.chars;
    switch (kind) {
        case 0: {
            bool missing = false;
            if (v.three_positions) {
                // Three-position views use slots 0 to 2 for positions 1 to 3; single views put
                // position 0 in slot 0.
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
            // Panels 0 to 2 are cleared first, so a placeholder character leaves the body and face
            // panels empty.
            for (int32_t r = 0; r < 3; ++r)
                if (c.panels[r].soft_image >= 0)
                    dxlib_fill_soft_image(c.panels[r].soft_image, 0, 0, 0, 0);
            write_panel(c.panels[0], ch.who.label);
            if (!is_placeholder_name(ch.who.label)) {
                const int32_t b = c.body[p], f = c.face[p];
                if (b >= 0 && b < VIEW_BODY_COUNT) write_panel(c.panels[1], ch.bodies[b].label);
                if (f >= 0 && f < VIEW_BODY_COUNT) write_panel(c.panels[2], ch.faces[f].label);
            }
            // 1 tells callers that some position lacked its sprite; the sprites are still shown,
            // with that slot's name empty.
            return missing ? 1 : 0;
        }
        case 1: {
            // An out-of-range background falls back to 0.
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

}  // namespace vesk
