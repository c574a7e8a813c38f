// The CG registry: every CG variant of `_view` in order; entry i owns CG-seen bit i.
#pragma once

#include <string_view>

#include "platform/sjis.h"

namespace vesk {

struct CgRegistry {
    StringList names;
};
extern CgRegistry cg_registry;

// Start-up: the CG variant names of every view of `_view`.
void load_cg_registry();

// Sets the seen bit of the CG of that name.
void mark_cg_seen(std::string_view name);

}  // namespace vesk
