#include "screens/cg_registry.h"

namespace vesk {

CgRegistry cg_registry;

// Filled in with the CG registry.
void mark_cg_seen(std::string_view) {}
void load_cg_registry() {}

}  // namespace vesk
