#include "screens/system_menu.h"

namespace vesk {

ScreenState screen_state;

// Filled in with the system menu.
void draw_system_menu() {}

// Filled in with the system menu.
int32_t click_system_menu(int32_t) {
    return 0;
}
void hover_system_menu() {}

}  // namespace vesk
