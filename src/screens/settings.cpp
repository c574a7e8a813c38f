#include "screens/settings.h"

namespace vesk {

// Filled in with the settings screen.
void tick_config_lock() {}
void close_config(int32_t) {}

// Filled in with the settings screen.
void click_config(int32_t) {}
void hover_config() {}

}  // namespace vesk
