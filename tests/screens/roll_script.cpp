/*
 * Compiles story lines with the script compiler and copies the result into interpreter script slot
 * 0, so a test can run it as story "T" from the start.
 */
#include "roll_script.h"

#include <algorithm>

#include "script/compiler/compiler.h"
#include "script/slots.h"

namespace vesk::test {

bool load_roll_source(const std::vector<std::string>& lines) {
    reset_compiler();
    CompileOptions options;
    options.click_wait_mode = 1;  // a roll line waits for no click
    // A nonzero return or the compiler's failed flag both count as failure.
    if (compile_source_lines("T", lines, options) != 0 || compiler_state.failed) return false;
    const CompilerState& c = compiler_state;
    ScriptSlot& s = slot_state.script_slots[0];
    // Only the first code_position entries are used code.
    std::copy(c.code.begin(), c.code.begin() + c.code_position, s.code);
    s.code_size = c.code_position;
    s.string_pool = c.string_pool.entries;
    s.label_names = c.label_names;
    s.position = 0;
    s.name = "T";
    return true;
}

}  // namespace vesk::test
