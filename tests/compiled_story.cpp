/*
 * Test helpers that compile script lines straight into a script slot, or build the bytes of a
 * compiled entry whose pool is the given lines.
 */
#include "compiled_story.h"

#include <algorithm>

#include "script/compiler/compiler.h"
#include "script/slots.h"
#include "test_support.h"

namespace vesk::test {

bool load_source(const std::vector<std::string>& lines, int slot, const std::string& name,
                 int click_wait_mode) {
    // Clears compiler state so an earlier compile leaves nothing behind.
    reset_compiler();
    CompileOptions options;
    options.click_wait_mode = click_wait_mode;
    // A non-zero return and the failed flag both count as failure; the slot is left untouched
    // then.
    if (compile_source_lines("T", lines, options) != 0 || compiler_state.failed) return false;
    const CompilerState& c = compiler_state;
    ScriptSlot& s = slot_state.script_slots[slot];
    // Copies only the code bytes actually emitted, plus one label offset per label name.
    std::copy(c.code.begin(), c.code.begin() + c.code_position, s.code);
    s.code_size = c.code_position;
    s.string_pool = c.string_pool.entries;
    s.label_names = c.label_names;
    std::copy(c.label_positions, c.label_positions + c.label_names.count(), s.label_offsets);
    s.position = 0;
    s.name = name;
    return true;
}

// For example, {"A", "BC"} gives a five-byte pool "A\0BC\0". The first field is then 6, counting
// the single zero byte written before the pool, and the line count is 2.
std::vector<uint8_t> definition_entry(const std::vector<std::string>& lines) {
    std::vector<uint8_t> tail;
    for (const std::string& l : lines) {
        put_bytes(tail, l);
        put_u8(tail, 0);
    }
    std::vector<uint8_t> b;
    put_u32(b, 1 + tail.size());
    put_u32(b, 1);
    put_u16(b, lines.size());
    for (int i = 0; i < 3; ++i)
        put_u16(b, 0);
    b.push_back(0);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

}  // namespace vesk::test
