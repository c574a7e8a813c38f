#include "screens/panels.h"

namespace vesk {

// Filled in with the confirmation panel.
void open_system_panel(std::string_view, int32_t) {}

}  // namespace vesk
