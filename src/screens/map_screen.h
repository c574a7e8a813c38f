// The map screen of this game.
#pragma once

namespace vesk {

void close_map_screen();

}  // namespace vesk
