// Script sources compiled straight into a script slot, for tests of every subsystem (kept
// apart from the interpreter's headers, whose limits share names with the compiler's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::test {

// Compiles the lines (the closing "@end" is added) into script slot `slot`, named `name`,
// at position 0, labels included. A click-wait mode other than 0 puts no click wait after
// each text line. False when the compile failed.
bool load_source(const std::vector<std::string>& lines, int slot = 0, const std::string& name = "T",
                 int click_wait_mode = 0);

// A compiled entry holding no code and the lines as its pool, as a definition text is read.
std::vector<uint8_t> definition_entry(const std::vector<std::string>& lines);

}  // namespace vesk::test
