// Script sources compiled for the interpreter tests (kept apart from the interpreter's
// headers, whose limits share names with the compiler's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiled_story.h"

namespace vesk::test {

// Compiles the lines into a compiled archive entry.
std::vector<uint8_t> compile_entry(const std::vector<std::string>& lines);

}  // namespace vesk::test
