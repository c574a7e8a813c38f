#include "screens/system_definitions.h"

namespace vesk {

// Filled by the definition reader.
SystemDefinitions system_definitions;

}  // namespace vesk
