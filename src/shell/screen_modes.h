// Screen modes (window, full screen, maximised) and the display they run on.
#pragma once

#include <cstdint>

namespace vesk {

// Stores the display refresh rate in S16.
void read_refresh_rate();

// Switches to window (0), full screen (1) or maximised (2): 0 when the mode is in force, 1
// when the switch failed.
int32_t set_screen_mode(int32_t mode);

}  // namespace vesk
