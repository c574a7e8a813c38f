// Story sources compiled straight into script slot 0 for the choice tests (kept apart from
// the interpreter's headers, whose limits share names with the compiler's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::test {

// False when the compile failed; the closing "@end" is added.
bool load_story_source(const std::vector<std::string>& lines);

// A compiled entry holding no code and the lines as its pool, as a definition text is read.
std::vector<uint8_t> definition_entry(const std::vector<std::string>& lines);

}  // namespace vesk::test
