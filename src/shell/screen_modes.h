// Screen modes (window, full screen, maximised) and the display they run on.
#pragma once

namespace vesk {

// Stores the display refresh rate in S16.
void read_refresh_rate();

}  // namespace vesk
