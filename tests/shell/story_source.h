// Script lines compiled straight into script slot 0 for the frame-loop tests (apart from the
// interpreter's headers, whose limits share names with the compiler's).
#pragma once

#include <string>
#include <vector>

namespace vesk::test {

// The story starts at the first of these lines ("@end" is added). False when the compile
// failed.
bool load_story(const std::vector<std::string>& lines);

}  // namespace vesk::test
