#include "screens/system_definitions.h"

namespace vesk {

// Filled by the definition reader.
SystemDefinitions system_definitions;

// Filled in with the definition reader.
void load_system_definitions() {}

}  // namespace vesk
