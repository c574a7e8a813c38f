#include "screens/panels.h"

namespace vesk {

// Filled in with the confirmation panel.
void open_system_panel(std::string_view, int32_t) {}

PanelState panel_state;
void draw_system_panel() {}

// Filled in with the confirmation panel.
void create_system_panel_graphs() {}

// Filled in with the confirmation panel.
void click_system_panel(int32_t) {}
void hover_system_panel() {}

}  // namespace vesk
