// The sprite and background rule sets: expanded definition lines ("#NAME" followed by its
// layer lines), upper case, in order.
#pragma once

#include "platform/sjis.h"

namespace vesk {

struct RuleSets {
    StringList sprite_rules;      // from "_sprset"
    StringList background_rules;  // from "_bgset"
};
extern RuleSets rule_sets;

}  // namespace vesk
