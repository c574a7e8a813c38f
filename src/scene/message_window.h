// The message window and its quick buttons.
#pragma once

namespace vesk {

// Recomputes the quick buttons' states and the hovered button from the mouse.
void update_quick_button_hover();

}  // namespace vesk
