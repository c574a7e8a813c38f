// Script sources compiled for the interpreter tests (kept apart from the interpreter's
// headers, whose limits share names with the compiler's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::test {

// Compiles the lines (the closing "@end" is added) straight into script slot `slot`, named
// `name`, at position 0. False when the compile failed.
bool load_source(const std::vector<std::string>& lines, int slot = 0,
                 const std::string& name = "T");

// Compiles the lines into a compiled archive entry.
std::vector<uint8_t> compile_entry(const std::vector<std::string>& lines);

}  // namespace vesk::test
