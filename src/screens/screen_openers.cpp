#include "screens/screen_openers.h"

namespace vesk {

// Filled in with the map and dictionary screens.
void open_map_screen(std::string_view) {}
void dictionary_command(int32_t) {}

void draw_map_screen() {}
void draw_dictionary() {}

// Filled in with the map and dictionary screens.
void create_map_graphs() {}
void create_dictionary_graphs() {}

}  // namespace vesk
