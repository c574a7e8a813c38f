// The sprite and background rule sets: expanded definition lines ("#NAME" followed by its
// layer lines), upper case, in order.
#pragma once

#include <cstdint>

#include "platform/sjis.h"

namespace vesk {

struct RuleSets {
    StringList sprite_rules;      // from "_sprset"
    StringList background_rules;  // from "_bgset"
};
extern RuleSets rule_sets;

// Expands script slot 1's string pool into the sprite rules (mode 0) or the background
// rules (mode 1).
void expand_sprite_sets(int32_t mode);

}  // namespace vesk
