// Slot save files and the system save file, and the auto save around them.
#pragma once

#include <cstdint>

namespace vesk {

struct SaveState {
    // Set at the end of a slot load, cleared by every record that ends normally: the first
    // choice after a load makes no auto save.
    int32_t skip_next_auto_save = 0;
};
extern SaveState save_state;

// 0: the system file alone; n >= 1: the system file and slot n (only while S1 is 1).
void save_game(int32_t n);
// 0: reads the system file; n >= 1 loads slot n and rebuilds the scene.
void load_game(int32_t n);
// Writes the system file from memory without merging.
void write_system_file();

// The quick-save page: saves into its first slot after moving the older saves down; loads
// the newest quick save.
void quick_save();
void quick_load();

}  // namespace vesk
