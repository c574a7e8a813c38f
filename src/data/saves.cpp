#include "data/saves.h"

namespace vesk {

SaveState save_state;

// Filled in with the save files.
void save_game(int32_t) {}
void load_game(int32_t) {}
void write_system_file() {}

// Filled in with the quick-save page.
void quick_save() {}
void quick_load() {}

}  // namespace vesk
