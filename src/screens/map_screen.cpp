#include "screens/map_screen.h"

namespace vesk {

// Filled in with the map screen.
void close_map_screen() {}

}  // namespace vesk
