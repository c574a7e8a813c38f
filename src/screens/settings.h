// The settings screen.
#pragma once

#include <cstdint>

namespace vesk {

// Counts down the input lock after a screen-mode change.
void tick_config_lock();
// keep 1 keeps the settings as they are, 0 restores the copy taken at opening.
void close_config(int32_t keep);

// The settings screen's input: a press (button bits) and a mouse move.
void click_config(int32_t flags);
void hover_config();

}  // namespace vesk
