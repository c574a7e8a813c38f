// The script slots: compiled scripts loaded from the archives. Slot 0 runs the story; slot 1
// holds the definition texts and rule sections that screens read; slots 2 and 3 are spare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sjis.h"
#include "script/records.h"

namespace vesk {

struct ScriptSlot {
    // Allocated once; bytes past `code_size` keep whatever an earlier load left.
    uint8_t code[MAX_SCRIPT_CODE] = {};
    int32_t code_size = 0;
    StringList string_pool;
    StringList label_names;
    int32_t label_offsets[MAX_LABELS] = {};
    int32_t position = 0;  // next record to run
    std::string name;      // upper-cased
    int32_t current_line = 0;
    StringList source_lines;  // for the debug panes; the loader never fills it
};

struct SlotState {
    ScriptSlot script_slots[SCRIPT_SLOT_COUNT];
    // Already-read base of the script in slot 0: its text line k owns read bit base + k.
    // Negative: every line counts as read.
    int32_t read_flag_base = 0;
};
extern SlotState slot_state;

// The slot, or nullptr for a number outside 0-3.
ScriptSlot* script_slot(int32_t slot);

// Whether a record may start at `position` of the slot's code.
inline bool is_code_position(const ScriptSlot& slot, int64_t position) {
    return position >= 0 && position < slot.code_size;
}

// Finds the entry in the archives (append archives 9-1, script entries only, then vk_scr3,
// vk_scr2, vk_scr) and loads it into the slot: 0. 1 when no archive holds it, or when the
// entry's sizes, counts or offsets do not fit inside it; the slot is then untouched.
int32_t load_compiled_script(std::string_view name, int32_t slot);

// Upper-cases the name and loads it; on success the slot starts at its first record and
// carries the name: 0. On failure reports the missing script and returns 1, the slot as it
// was.
int32_t load_script_slot(std::string_view name, int32_t slot);

// Decodes a whole compiled entry into the slot's code, pool and labels; false, the slot
// untouched, when the entry does not hold what its header says.
bool load_compiled_entry(const uint8_t* data, size_t size, ScriptSlot& slot);

}  // namespace vesk
