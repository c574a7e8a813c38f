// Character sprites: the SPR layout of up to five named sprites and the CHAR layout of up to
// 40 sprites placed one by one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

constexpr int SPRITE_SLOT_COUNT = 40;
constexpr int SPRITE_LAYER_MAX = 8;
// The SPR layout: at most five sprites, slots 0-4, each with motion words.
constexpr int SPR_SPRITE_MAX = 5;
// First index into S70-S84 of the layout for n SPR sprites (n = 0-5).
constexpr int32_t SPRITE_LAYOUT_BASE[SPR_SPRITE_MAX + 1] = {0, 0, 1, 3, 6, 10};
// Motion words of SPR slots 0-4, 8.8 fixed point: opacity, x offset, y offset.
constexpr int S_SPRITE_OPACITY = 95;
constexpr int S_SPRITE_DX = 100;
constexpr int S_SPRITE_DY = 105;
constexpr int32_t SPRITE_OPAQUE = 0xFF00;
// Motion kinds of animate_character_sprite.
constexpr int32_t SPRITE_MOTION_IN = 0;
constexpr int32_t SPRITE_MOTION_OUT = 1;
constexpr int32_t SPRITE_MOTION_MOVE = 2;

struct SpriteSlot {
    std::string name;         // shown in this slot, "" none; saved with games
    int32_t alpha = 255;      // CHAR layout opacity
    int32_t zoom = 0;         // zoom word; 0 = own size
    int32_t layer_count = 0;  // layers drawn; 0 shows nothing
    // Layer 0: slot in the body cache; layers 1-6: slots in the part cache; -1 none.
    int32_t layers[SPRITE_LAYER_MAX] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t x = 0;  // top-left of the body before motion offsets
    int32_t y = 0;
    int32_t half_width = 0;
    int32_t base_y = 0;
    int32_t centre_x = 0;  // CHAR layout zoom
    int32_t centre_y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct SpriteState {
    SpriteSlot sprite_slots[SPRITE_SLOT_COUNT];
    int32_t sprite_count = 0;  // -1 CHAR layout, 0-5 SPR sprites
};
extern SpriteState sprites;

// Lays out the SPR sprites from their names and starts the transition (negative: none).
void show_character_sprites(int32_t transition);
// CHAR: a body picture in slot 0-39, x its centre, y the offset from the base.
void place_character_sprite(int32_t slot, std::string_view name, int32_t x, int32_t y);
// DEL_CHAR: one slot, or all for 255 or -1.
void remove_character_sprite(int32_t slot);
// Places every named slot again in the CHAR layout from its name and stored position.
void restore_character_sprites();
// POS_SPR: x the centre, y the offset from the base.
void set_sprite_position(int32_t slot, int32_t x, int32_t y);
// IN_SPR (0), OUT_SPR (1), MOV_SPR (2) over `time` ms by x, y; runs its own frames.
void animate_character_sprite(int32_t kind, int32_t slot, int32_t time, int32_t x, int32_t y);

}  // namespace vesk
