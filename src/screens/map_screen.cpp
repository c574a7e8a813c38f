#include "screens/map_screen.h"

namespace vesk {

// Filled in with the map screen.
void close_map_screen() {}

// Filled in with the map screen.
void click_map_screen(int32_t) {}
void hover_map_screen() {}

}  // namespace vesk
