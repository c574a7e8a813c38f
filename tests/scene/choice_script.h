// Definition texts for the choice tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiled_story.h"

namespace vesk::test {

// A compiled entry holding no code and the lines as its pool, as a definition text is read.
std::vector<uint8_t> definition_entry(const std::vector<std::string>& lines);

}  // namespace vesk::test
