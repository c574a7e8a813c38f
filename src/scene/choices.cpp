#include "scene/choices.h"

namespace vesk {

// Filled in with the choices and click maps.
void open_choice_menu() {}
void open_click_map(std::string_view) {}
void close_choice_menu() {}
void close_click_map() {}

void draw_choice_menu() {}
void draw_click_map() {}

// Filled in with the choices and click maps.
void forget_choice_graphs() {}
void rebuild_choice_graphs() {}
void rebuild_click_map_graphs() {}

// Filled in with the choices and click maps.
void decide_choice(int32_t) {}
void hover_choices() {}

}  // namespace vesk
