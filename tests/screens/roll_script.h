// Story sources compiled straight into script slot 0 for the staff roll tests (kept apart
// from the interpreter's headers, whose limits share names with the compiler's).
#pragma once

#include <string>
#include <vector>

namespace vesk::test {

// Compiled without a click wait after each text line; false when the compile failed.
bool load_roll_source(const std::vector<std::string>& lines);

}  // namespace vesk::test
