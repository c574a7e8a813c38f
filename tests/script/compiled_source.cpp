/*
 * Turns script source lines into the archive entry the interpreter tests load: it resets and runs
 * the compiler, then hands the code, label table and string pool to the fixture's compiled().
 */
#include "compiled_source.h"

#include "script/compiler/compiler.h"
#include "script_fixture.h"

namespace vesk::test {

namespace {

bool compile(const std::vector<std::string>& lines) {
    reset_compiler();
    return compile_source_lines("T", lines, {}) == 0 && !compiler_state.failed;
}

}  // namespace

std::vector<uint8_t> compile_entry(const std::vector<std::string>& lines) {
    // A compile that fails or reports an error yields an empty entry instead of partial code.
    if (!compile(lines)) return {};
    const CompilerState& c = compiler_state;
    // The fixture adds the closing 0 byte itself.
    Bytes code(c.code.begin(), c.code.begin() + c.code_position - 1);
    std::vector<std::pair<std::string, int>> labels;
    // Label names and positions are paired by index.
    for (int i = 0; i < c.label_names.count(); ++i)
        labels.emplace_back(c.label_names.at(i), c.label_positions[i]);
    return compiled(code, labels, c.string_pool.entries.items);
}

}  // namespace vesk::test
