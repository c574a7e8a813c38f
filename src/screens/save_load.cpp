#include "screens/save_load.h"

namespace vesk {

// Filled in with the save and load screen.
void close_save_load_screen() {}

}  // namespace vesk
