#include "screens/system_menu.h"

namespace vesk {

ScreenState screen_state;

// Filled in with the system menu.
void draw_system_menu() {}

}  // namespace vesk
