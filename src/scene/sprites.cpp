/*
 * Places character sprites in two layouts kept in `sprites`: the SPR layout (`sprite_count` 0-5),
 * laid out together from slot names by `show_character_sprites`, and the CHAR layout
 * (`sprite_count` -1), where `place_character_sprite` sets one of 40 slots at a time. Each slot
 * resolves its name to body and part cache slots, then takes its top-left from a layout x and the
 * configured vertical placement mode. The SPR motion words (opacity, x and y offsets in 8.8 fixed
 * point) live in system words. They are reset on layout and driven by `animate_character_sprite`,
 * which runs its own frames until the motion ends. Placing a CHAR sprite marks the layout as CHAR,
 * so the next SPR layout clears the sprite caches first.
 */
#include "scene/sprites.h"

#include <string>
#include <vector>

#include "scene/message_text.h"
#include "scene/picture_store.h"
#include "scene/rule_sets.h"
#include "scene/transitions.h"
#include "screens/game_hooks.h"
#include "script/fields.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/diagnostics.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"

namespace vesk {

SpriteState sprites;

namespace {

// Layer lines a '#' definition may hold: the body and six parts.
constexpr int DEFINITION_LAYERS = 7;

// Frame lengths a motion is split into: a 1000 ms motion takes 62 steps normally and 15 while
// skipping.
constexpr int32_t MOTION_STEP_MS = 16;
constexpr int32_t SKIP_MOTION_STEP_MS = 64;

// Positions come from script words and saves: sums of them wrap as 32-bit words do.
int32_t wrap_to_int32(int64_t v) {
    // Keeps the low 32 bits through the unsigned casts: 0x80000000 becomes INT32_MIN instead of
    // overflowing.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Base y of a body of height h by the placement mode; false for an unknown mode, which
// leaves the caller's value as it was.
bool placement_base_y(int32_t h, int32_t& base_y) {
    const ConfigSlots& slots = config.config_slots;
    switch (slots[SLOT_SPRITE_ANCHOR_MODE]) {
        case 0:
            base_y = frame_state.game_height - h;
            return true;
        case 1:
            base_y = 0;
            return true;
        case 2:
            base_y = slots[SLOT_SPRITE_ANCHOR_LINE] - h * slots[SLOT_SPRITE_ANCHOR_POINT] / 100;
            return true;
        default:
            return false;
    }
}

// The empty name would flush the cache and drop the pictures of sprites already laid out:
// an empty layer line stands for no picture.
int32_t body_slot(std::string_view name) {
    return name.empty() ? -1 : get_sprite_body_image(name);
}
int32_t part_slot(std::string_view name) {
    return name.empty() ? -1 : get_sprite_part_image(name);
}

void report_missing_definition(std::string_view n) {
    // "GRA:" + N + " がない"
    report_script_error(report_runtime, "GRA:" + std::string(n) + " \x82\xaa\x82\xc8\x82\xa2");
}

// A '#' definition from the sprite rule set, with the layout x `x` of its slot.
void show_definition(SpriteSlot& slot, const std::string& n, int32_t x) {
    // The first line found is the body and the rest are parts; each line holds a name and x, y
    // pixel offsets.
    std::vector<std::string> lines;
    if (!find_rule_definition(rule_sets.sprite_rules, n, DEFINITION_LAYERS, lines)) {
        report_missing_definition(n);
        return;
    }
    for (int j = 1; j <= static_cast<int>(lines.size()); ++j) {
        const std::string& line = lines[j - 1];
        const std::string name = get_list_field(line, 0);
        const int32_t ox = get_list_field_pixels(line, 1);
        const int32_t oy = get_list_field_pixels(line, 2);
        // The body is centred on the layout x plus its offset: x 400, ox 10, width 300 gives 260.
        // The y changes only for a known placement mode; otherwise it keeps the 0 the caller set.
        if (j == 1) {
            const int32_t b = body_slot(name);
            // Without a body the whole definition shows nothing, and later part lines are not
            // read.
            if (b == -1) {
                slot.layer_count = 0;
                return;
            }
            const PartCacheSlot& body = picture_store.sprite_bodies.slots[b];
            slot.x = wrap_to_int32(int64_t{x} + ox - body.width / 2);
            int32_t base_y = 0;
            if (placement_base_y(body.height, base_y)) slot.y = wrap_to_int32(int64_t{base_y} + oy);
            slot.layer_count = 1;
            slot.layers[0] = b;
            continue;
        }
        const int32_t p = part_slot(name);
        slot.layers[j - 1] = p;
        // An empty part line still counts as a layer, drawn as -1, so later parts keep their layer
        // index.
        slot.layer_count = j;
        if (p != -1) {
            // The offsets are written into the part cache slot itself, not into the sprite slot.
            picture_store.sprite_parts.slots[p].x = ox;
            picture_store.sprite_parts.slots[p].y = oy;
        }
    }
}

// A plain body picture at layout x `x`.
void show_body(SpriteSlot& slot, int s, const std::string& n, int32_t x) {
    const int32_t b = body_slot(n);
    if (b == -1) {
        slot.layer_count = 0;
        return;
    }
    const PartCacheSlot& body = picture_store.sprite_bodies.slots[b];
    // `half_width` and the centre are kept for the CHAR-style zoom and for later repositioning.
    slot.half_width = body.width / 2;
    slot.centre_x = x;
    slot.x = wrap_to_int32(int64_t{x} - slot.half_width);
    // For an unknown placement mode, `base_y` keeps the slot's previous value.
    placement_base_y(body.height, slot.base_y);
    slot.centre_y = slot.base_y + body.height / 2;
    slot.y = slot.base_y;
    system_word(S_SPRITE_DX + s) = 0;
    system_word(S_SPRITE_DY + s) = 0;
    slot.layer_count = 1;
    slot.layers[0] = b;
    slot.alpha = 255;
    slot.zoom = 0;
}

}  // namespace

void show_character_sprites(int32_t transition) {
    // Leaving the CHAR layout clears the sprite caches before any SPR sprite is loaded.
    if (sprites.sprite_count == -1) {
        clear_sprite_caches(TRANSITION_CAPTURE_ONLY);
        sprites.sprite_count = 0;
    }
    // The count comes from script records and saves: only 0-5 have a layout.
    if (sprites.sprite_count < 0) sprites.sprite_count = 0;
    // After clamping, `count` indexes `SPRITE_LAYOUT_BASE` within bounds.
    if (sprites.sprite_count > SPR_SPRITE_MAX) sprites.sprite_count = SPR_SPRITE_MAX;
    const int count = sprites.sprite_count;
    for (int s = 0; s < count; ++s) {
        SpriteSlot& slot = sprites.sprite_slots[s];
        const std::string n = filter_graphic_name(slot.name);
        if (n.empty()) {
            slot.layer_count = 0;
            continue;
        }
        // Each count has its own run of x words: three sprites read `S_SPRITE_X` + 3 to + 5, and
        // five read + 10 to + 14.
        const int32_t x = system_word(S_SPRITE_X + SPRITE_LAYOUT_BASE[count] + s);
        slot.x = x;
        slot.y = 0;
        slot.alpha = 255;
        slot.zoom = 0;
        system_word(S_SPRITE_OPACITY + s) = SPRITE_OPAQUE;
        system_word(S_SPRITE_DX + s) = 0;
        system_word(S_SPRITE_DY + s) = 0;
        // A leading '#' names a definition in the sprite rule set instead of a body picture.
        if (n[0] == '#')
            show_definition(slot, n, x);
        else
            show_body(slot, s, n, x);
    }
    // `start_transition` captures the last drawn frame, which still shows the previous sprites.
    if (transition >= 0) start_transition(transition);
    if (transitions.effect_running != 0) transitions.effect_running = 3;
}

void place_character_sprite(int32_t slot, std::string_view name, int32_t x, int32_t y) {
    if (slot < 0 || slot >= SPRITE_SLOT_COUNT) return;
    const int32_t b = body_slot(name);
    if (b == -1) return;
    const PartCacheSlot& body = picture_store.sprite_bodies.slots[b];
    SpriteSlot& s = sprites.sprite_slots[slot];
    s.width = body.width;
    s.height = body.height;
    // The stored name lets `restore_character_sprites` place the slot again.
    s.name = std::string(name);
    system_word(S_SPRITE_X + slot) = x;
    system_word(S_SPRITE_Y + slot) = y;
    s.half_width = s.width / 2;
    s.x = wrap_to_int32(int64_t{x} - s.half_width);
    s.centre_x = x;
    placement_base_y(s.height, s.base_y);
    // `y` is an offset from the placement base, so 0 stands the body where the mode puts it.
    s.y = wrap_to_int32(int64_t{s.base_y} + y);
    s.centre_y = wrap_to_int32(int64_t{s.base_y} + y + s.height / 2);
    system_word(S_SPRITE_DX + slot) = 0;
    system_word(S_SPRITE_DY + slot) = 0;
    s.layer_count = 1;
    s.layers[0] = b;
    s.alpha = 255;
    s.zoom = 0;
    // Marks the CHAR layout; the next SPR layout clears the caches.
    sprites.sprite_count = -1;
}

void remove_character_sprite(int32_t slot) {
    // Clearing all drops only the body and name of each slot; the count goes to 0.
    if (slot == 255 || slot == -1) {
        clear_sprite_caches(TRANSITION_CAPTURE_ONLY);
        sprites.sprite_count = 0;
        for (SpriteSlot& s : sprites.sprite_slots) {
            s.layers[0] = -1;
            s.name.clear();
        }
        return;
    }
    // Checked after the clear-all case, since -1 is a valid argument there.
    if (slot < 0 || slot >= SPRITE_SLOT_COUNT) return;
    // The layer count stays: the CHAR layout skips a slot by its body alone.
    sprites.sprite_slots[slot].layers[0] = -1;
    sprites.sprite_slots[slot].name.clear();
}

// Uses the x and y words `place_character_sprite` stored. Any named slot leaves `sprite_count` at
// -1.
void restore_character_sprites() {
    for (int32_t slot = 0; slot < SPRITE_SLOT_COUNT; ++slot) {
        SpriteSlot& s = sprites.sprite_slots[slot];
        if (s.name.empty()) {
            s.layers[0] = -1;
            continue;
        }
        // The setter stores the name it is given: pass a copy.
        const std::string name = s.name;
        place_character_sprite(slot, name, system_word(S_SPRITE_X + slot),
                               system_word(S_SPRITE_Y + slot));
    }
}

// Uses `half_width` and `base_y` from the slot's last placement; for a slot never placed both are
// 0. The stored x and y words are not changed.
void set_sprite_position(int32_t slot, int32_t x, int32_t y) {
    if (slot < 0 || slot >= SPRITE_SLOT_COUNT) return;
    SpriteSlot& s = sprites.sprite_slots[slot];
    s.x = wrap_to_int32(int64_t{x} - s.half_width);
    s.y = wrap_to_int32(int64_t{y} + s.base_y);
}

void animate_character_sprite(int32_t kind, int32_t slot, int32_t time, int32_t x, int32_t y) {
    // Only SPR slots 0-4 have motion words.
    if (slot < 0 || slot >= SPR_SPRITE_MAX) return;
    if (kind < SPRITE_MOTION_IN || kind > SPRITE_MOTION_MOVE) return;
    int32_t& opacity = system_word(S_SPRITE_OPACITY + slot);
    int32_t& dx_word = system_word(S_SPRITE_DX + slot);
    int32_t& dy_word = system_word(S_SPRITE_DY + slot);
    int32_t tx = x, ty = y;
    if (kind == SPRITE_MOTION_IN) {
        // A motion in starts at offset x, y and moves to 0 while the opacity rises.
        dx_word = wrap_to_int32(int64_t{x} * 256);
        dy_word = wrap_to_int32(int64_t{y} * 256);
        tx = ty = 0;
    }
    // Zero or negative times have no steps: the sprite jumps to its end state.
    const int32_t steps =
        time / (message_text.skip_active != 0 ? SKIP_MOTION_STEP_MS : MOTION_STEP_MS);
    if (steps > 0) {
        // The current offset is the integer part of the 8.8 word.
        const int64_t cx = dx_word >> 8, cy = dy_word >> 8;
        // The per-step delta is truncated: moving 100 in 31 steps goes 3 a step and reaches 90 in
        // the loop; the final assignments below set 100.
        const int64_t dx = (tx - cx) / steps, dy = (ty - cy) / steps;
        frame_state.skipped_frames = 0;
        for (int32_t i = 0; i < steps; ++i) {
            dx_word = wrap_to_int32((i * dx + cx) * 256);
            dy_word = wrap_to_int32((i * dy + cy) * 256);
            switch (kind) {
                case SPRITE_MOTION_IN:
                    // With 4 steps the opacity runs 63, 127, 191, 255, each shifted into 8.8.
                    opacity = static_cast<int32_t>((i + int64_t{1}) * 255 / steps) << 8;
                    break;
                case SPRITE_MOTION_OUT:
                    opacity = static_cast<int32_t>(int64_t{steps - i} * 255 / steps) << 8;
                    break;
                default:
                    opacity = SPRITE_OPAQUE;
            }
            // The value `run_blocking_frame` returns advances `i` beyond the loop's own step, so
            // the motion can end in fewer iterations.
            i += run_blocking_frame();
        }
    }
    dx_word = wrap_to_int32(int64_t{tx} * 256);
    dy_word = wrap_to_int32(int64_t{ty} * 256);
    // The end state holds even with no steps: out leaves the sprite fully transparent, in and move
    // leave it opaque.
    opacity = kind == SPRITE_MOTION_OUT ? 0 : SPRITE_OPAQUE;
}

}  // namespace vesk
