#include "screens/settings.h"

namespace vesk {

// Filled in with the settings screen.
void tick_config_lock() {}
void close_config(int32_t) {}

}  // namespace vesk
