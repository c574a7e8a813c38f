#include "data/saves.h"

namespace vesk {

SaveState save_state;

// Filled in with the save files.
void save_game(int32_t) {}
void load_game(int32_t) {}
void write_system_file() {}

}  // namespace vesk
