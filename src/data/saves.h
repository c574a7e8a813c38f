// Slot save files and the system save file, and the auto save, quick save and quick load
// around them. Slot n lives in "<save folder>\saveNN.sav"; save00.sav holds what belongs to
// the player rather than to one game (read and seen flags, global flags and values,
// settings). This is the flow: which files, when, what a failure does, the thumbnail taken
// from the scene and the scene rebuilt after a load; the bytes are data/save_format.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/save_format.h"

namespace vesk {

// Saves kept by the auto and quick save rotation, from a page's first slot.
constexpr int32_t SAVE_ROTATION_DEPTH = 10;

struct SaveState {
    // Set at the end of a slot load, cleared by every record that ends normally: the first
    // choice after a load makes no auto save.
    int32_t skip_next_auto_save = 0;
    // Kept beside the CG-seen flags and saved with them; nothing else touches it.
    uint8_t reserved_flags[RESERVED_FLAG_BYTES] = {};
    // S810-S819: kept beside the call stack and saved and restored unchanged.
    int32_t call_words[10] = {};
};
extern SaveState save_state;

// "<save folder>\save%02d.sav"; slot 0 is the system file.
std::string save_file_name(int32_t n);
// Bytes of a slot file for the configured thumbnail size; -1 when the size is unusable.
int64_t slot_file_size();
// Says on stderr that the save file at `path` could not be written, with the system's reason
// (last_file_error()); false, for the failing path to return.
bool report_unwritten_save(const std::string& path);

// 0: the system file alone; n >= 1: the system file and slot n (only while S1 is 1). A file
// that cannot be written is reported on stderr. A slot that cannot be written keeps its
// file, caption and used mark, the latest save stays, and the player is told by a panel.
// False when a file was not written.
bool save_game(int32_t n);
// 0: reads the system file; n >= 1 loads slot n and rebuilds the scene.
void load_game(int32_t n);
// Writes the system file from memory without merging.
void write_system_file();

// Auto save at a choice, click map or map screen; quick save and quick load. The saves
// return false when the new save could not be written (the player has been told); quick
// save also returns false, silently, when the game has no quick-save page, so that no
// "saved" notice shows for a save that never happened.
bool auto_save();
bool quick_save();
void quick_load();

// The caption of slot n as the save screen lists it, read from the file's first 256 bytes;
// empty when the file cannot be read that far.
std::string read_slot_caption(int32_t n);
// Up to `size` bytes of slot n's thumbnail (B, G, R, A, rows from the top) into `pixels`; a
// short file fills less. False when the file cannot be opened.
bool read_slot_thumbnail(int32_t n, uint8_t* pixels, size_t size);

// The spare file that holds slot n's save while a move swaps two slots.
std::string swap_file_name(int32_t n);
// A spare file left by an interrupted move goes back into its slot when that slot has no
// file, else it is kept beside as saveswap-K.tmp and reported on stderr; none is deleted.
void recover_swap_files();
// At start-up, what saves cut short left in the save folder: the temporaries of unfinished
// writes are removed (their targets are whole); spare files are recovered as above, and a
// new auto or quick save left by an interrupted rotation (savenewNN.tmp) has its rotation
// finished: it goes into its page's first slot, NN, after the older saves moved down (or is
// kept as savenew-K.tmp when it is no whole save or its page is unknown).
void recover_interrupted_saves();

}  // namespace vesk
