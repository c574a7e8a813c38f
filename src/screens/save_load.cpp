#include "screens/save_load.h"

namespace vesk {

SaveScreenState save_screen;

// Filled in with the save and load screen.
void close_save_load_screen() {}

// Filled in with the save and load screen.
void apply_save_confirmation() {}

// Filled in with the save and load screen.
void click_save_load_screen(int32_t) {}
void hit_test_save_load_screen() {}

}  // namespace vesk
