#include "scene/message_window.h"

namespace vesk {

// Filled in with the message window.
void update_quick_button_hover() {}

}  // namespace vesk
