#include "scene/sprites.h"

namespace vesk {

SpriteState sprites;

// Filled in with the character sprites.
void show_character_sprites(int32_t) {}
void place_character_sprite(int32_t, std::string_view, int32_t, int32_t) {}
void remove_character_sprite(int32_t) {}
void set_sprite_position(int32_t, int32_t, int32_t) {}
void animate_character_sprite(int32_t, int32_t, int32_t, int32_t, int32_t) {}

}  // namespace vesk
