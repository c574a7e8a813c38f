// The message window and its quick buttons.
#pragma once

#include <cstdint>

namespace vesk {

// Recomputes the quick buttons' states and the hovered button from the mouse.
void update_quick_button_hover();

// The fade of the whole message window.
struct WindowFade {
    int32_t alpha = 0xFFFF;  // 0xFFFF fully shown
    int32_t step = 0;
    int32_t frames_left = 0;  // 0: no fade runs
    int32_t target = 0xFFFF;
};
extern WindowFade window_fade;

void start_window_fade_in(int32_t time);
void start_window_fade_out(int32_t time);
// 0 normal, 1 full-screen text, 2 alternative window picture; nothing when already in use.
void set_window_layout(int32_t layout);

}  // namespace vesk
