#include "screens/screen_openers.h"

namespace vesk {

// Filled in with the map and dictionary screens.
void open_map_screen(std::string_view) {}

void draw_map_screen() {}

// Filled in with the map and dictionary screens.
void create_map_graphs() {}

}  // namespace vesk
