/*
 * Compiles script lines with a fresh compiler and copies its code, string pool and label table
 * into script slot 0, positioned at its start.
 */
#include "story_source.h"

#include <algorithm>

#include "script/compiler/compiler.h"
#include "script/slots.h"

namespace vesk::test {

bool load_story(const std::vector<std::string>& lines) {
    reset_compiler();
    // A nonzero result or the compiler's failed flag returns false before slot 0 is touched.
    if (compile_source_lines("STORY", lines, {}) != 0 || compiler_state.failed) return false;
    const CompilerState& c = compiler_state;
    ScriptSlot& s = slot_state.script_slots[0];
    std::copy(c.code.begin(), c.code.begin() + c.code_position, s.code);
    s.code_size = c.code_position;
    s.string_pool = c.string_pool.entries;
    s.label_names = c.label_names;
    std::copy(c.label_positions, c.label_positions + c.label_names.count(), s.label_offsets);
    s.position = 0;
    s.name = "STORY";
    return true;
}

}  // namespace vesk::test
