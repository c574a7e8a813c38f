// The map screen of this game.
#pragma once

#include <cstdint>

namespace vesk {

void close_map_screen();

// The map screen's input: a press (button bits) and a mouse move.
void click_map_screen(int32_t flags);
void hover_map_screen();

}  // namespace vesk
