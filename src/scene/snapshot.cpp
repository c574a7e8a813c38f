/*
 * Builds the save snapshot only from soft images the scene keeps, never from the screen.
 * compose_scene_snapshot recreates a game-sized transparent black image. A game mode with its own
 * composer and no SCREEN_OVER_SCENE flag then draws it alone. Otherwise layers are painted back to
 * front: background, overlay, layer-1 objects, sprites, the window with name plate and face, the
 * mode's own drawing, then layer-2 objects. Every blend goes through one helper that narrows
 * 64-bit positions with held_to_int32 before alpha-blending onto the snapshot.
 */
#include "scene/snapshot.h"

#include <string>
#include <vector>

#include "data/archive_images.h"
#include "platform/soft_image.h"
#include "scene/image_ops.h"
#include "scene/layers.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/objects.h"
#include "scene/picture_store.h"
#include "scene/rule_sets.h"
#include "scene/sprites.h"
#include "screens/game_hooks.h"
#include "screens/screen_handlers.h"
#include "script/fields.h"
#include "script/held_int.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/frame_state.h"

namespace vesk {

SnapshotState snapshot;

namespace {

// Lines of a '#' background definition after its name.
constexpr int32_t DEFINITION_LINES = 10;

// Places are summed in 64 bits: the words they come from may hold anything.
void blend(int64_t x, int64_t y, int32_t image) {
    alpha_blend_image_clipped(snapshot.screen_snapshot, held_to_int32(x), held_to_int32(y), image);
}

// The picture's size is fetched but discarded; only the handle is returned.
int32_t graphic(const std::string& name) {
    int32_t w = 0, h = 0;
    return load_graphic(name, &w, &h);
}

// The filtered name takes one of three forms: '#' looks a definition up in the background rules,
// 'S' plus three characters fills a solid colour, and anything else is a single picture copied at
// 0,0.
void compose_background() {
    const std::string& raw = layers.background.bg_name;
    if (raw.empty()) return;
    const std::string n = filter_graphic_name(raw);
    const int32_t shot = snapshot.screen_snapshot;
    if (n[0] == '#') {
        std::vector<std::string> lines;
        // Missing from the rule set: the background stays black and transparent.
        if (!find_rule_definition(rule_sets.background_rules, n, DEFINITION_LINES, lines)) return;
        for (size_t j = 0; j < lines.size(); ++j) {
            const std::string& line = lines[j];
            if (line.empty()) continue;
            if (j == 0) {
                blit_image(shot, 0, 0, graphic(line));
                continue;
            }
            const std::string name = get_list_field(line, 0);
            if (name.empty()) continue;
            const int32_t part = load_archive_image(name);
            blend(get_list_field_pixels(line, 1), get_list_field_pixels(line, 2), part);
            // Each part picture is loaded for this one blend and deleted straight after; nothing
            // is cached.
            dxlib_delete_soft_image(part);
        }
    } else if (n[0] == 'S' && n.size() == 4) {
        // The three characters after 'S' give the colour, unpacked from 0xRRGGBB by the shifts
        // below; the fill is fully opaque.
        const int32_t rgb = parse_rgb_hex3(std::string_view(n).substr(1, 3));
        dxlib_fill_soft_image(shot, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF, 255);
    } else {
        blit_image(shot, 0, 0, graphic(n));
    }
}

void compose_overlay() {
    const std::string& name = layers.overlay.overlay_name;
    // An empty name or "OFF" means no overlay.
    if (name.empty() || name == "OFF") return;
    if (name.size() == 5 && name[0] == 'S') {
        const int32_t rgb = parse_rgb_hex3(std::string_view(name).substr(1, 3));
        // The fourth character is the opacity, read as one more colour channel.
        const int32_t alpha = parse_rgb_hex3(std::string_view(name).substr(4)) >> 16 & 0xFF;
        // A temporary full-size picture is filled with the colour and opacity, blended once, then
        // deleted.
        const int32_t picture =
            dxlib_make_soft_image(frame_state.game_width, frame_state.game_height);
        dxlib_fill_soft_image(picture, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF, alpha);
        blend(0, 0, picture);
        dxlib_delete_soft_image(picture);
    } else {
        // Picture overlays are alpha-blended at 0,0, whereas a plain background is copied over.
        blend(0, 0, graphic(name));
    }
}

void compose_sprites() {
    // A sprite_count of -1 draws only the body of every slot, without refreshing the caches or
    // drawing parts.
    if (sprites.sprite_count == -1) {
        for (const SpriteSlot& s : sprites.sprite_slots) {
            if (s.layers[0] == -1 || s.layers[0] >= picture_store.sprite_bodies.slot_count)
                continue;
            blend(s.x, s.y, picture_store.sprite_bodies.slots[s.layers[0]].soft_image);
        }
        return;
    }
    // Fresh pictures: the caches may hold graphs whose soft images were replaced since.
    get_sprite_body_image("");
    get_sprite_part_image("");
    show_character_sprites(-1);
    const PartCache& bodies = picture_store.sprite_bodies;
    const PartCache& parts = picture_store.sprite_parts;
    for (int32_t i = 0; i < sprites.sprite_count && i < SPR_SPRITE_MAX; ++i) {
        const SpriteSlot& s = sprites.sprite_slots[i];
        if (s.layer_count <= 0) continue;
        const int32_t body = s.layers[0];
        if (body < 0 || body >= bodies.slot_count) continue;
        // When blending the body reports a nonzero result, that sprite's parts are skipped too.
        if (alpha_blend_image_clipped(snapshot.screen_snapshot, s.x, s.y,
                                      bodies.slots[body].soft_image) != 0)
            continue;
        for (int32_t k = 1; k < s.layer_count && k < SPRITE_LAYER_MAX; ++k) {
            const int32_t p = s.layers[k];
            if (p < 0 || p >= parts.slot_count) continue;
            const PartCacheSlot& part = parts.slots[p];
            // Part offsets are relative to the sprite: sprite x 100 with part x 20 lands at 120.
            blend(int64_t{s.x} + part.x, int64_t{s.y} + part.y, part.soft_image);
        }
    }
}

// The window and its text layer are drawn only when shown, the text at the window position plus
// the text offset.
void compose_window() {
    const int64_t wx = system_word(S_WINDOW_X);
    const int64_t wy = system_word(S_WINDOW_Y);
    if (system_word(S_WINDOW_SHOWN) != 0) {
        blend(wx, wy, message_window.window_image);
        blend(wx + system_word(S_TEXT_X), wy + system_word(S_TEXT_Y),
              window_graphs.text_layer_image);
    }
    if (message_text.name_plate_state != NAME_PLATE_HIDDEN) {
        const ConfigSlots& slots = config.config_slots;
        const int32_t nox = slots[SLOT_NAME_TEXT_X], noy = slots[SLOT_NAME_TEXT_Y];
        // Mode 0 puts the plate at window + plate offset and the name text at plate + name offset.
        // With window 40, plate offset 10 and name offset 5, the text lands at 55. Any other mode
        // draws only the name text, at window + name offset.
        if (slots[SLOT_NAME_PLATE_MODE] == 0) {
            const int64_t px = wx + system_word(S_NAME_PLATE_X);
            const int64_t py = wy + system_word(S_NAME_PLATE_Y);
            blend(px, py, message_window.name_plate_image);
            blend(px + nox, py + noy, window_graphs.name_text_image);
        } else {
            blend(wx + nox, wy + noy, window_graphs.name_text_image);
        }
    }
    if (face_picture.shown != 0) {
        // The face uses absolute coordinates; its optional part is offset from the face.
        blend(face_picture.x, face_picture.y, face_picture.base_image);
        if (face_picture.part_image != -1)
            blend(int64_t{face_picture.x} + face_picture.part_x,
                  int64_t{face_picture.y} + face_picture.part_y, face_picture.part_image);
    }
}

}  // namespace

void blend_scene_objects(int32_t layer) {
    for (int32_t i = 0; i < SCENE_OBJECT_COUNT; ++i) {
        // Each object owns 8 consecutive system words: word 0 is its layer, words 1 and 2 its x
        // and y. Object 3 starts at S_OBJECTS + 24.
        const int32_t* w = &system_word(S_OBJECTS + 8 * i);
        if (w[0] != layer) continue;
        blend(w[1], w[2], scene_objects.soft_images[i]);
    }
}

void compose_scene_snapshot() {
    dxlib_delete_soft_image(snapshot.screen_snapshot);
    snapshot.screen_snapshot =
        dxlib_make_soft_image(frame_state.game_width, frame_state.game_height);
    // Fully transparent black, so areas no layer covers stay clear.
    dxlib_fill_soft_image(snapshot.screen_snapshot, 0, 0, 0, 0);
    const ScreenHandlerSet* mode = game_mode_handlers();
    const bool own = mode != nullptr && mode->compose_snapshot != nullptr;
    // With SCREEN_OVER_SCENE, the mode's drawing lands above the window but below layer-2 objects.
    if (own && !has_flag(mode, SCREEN_OVER_SCENE)) {
        mode->compose_snapshot();
        return;
    }
    compose_background();
    compose_overlay();
    blend_scene_objects(1);
    compose_sprites();
    compose_window();
    if (own) mode->compose_snapshot();
    blend_scene_objects(2);
}

}  // namespace vesk
