#include "scene/rule_sets.h"

namespace vesk {

RuleSets rule_sets;

// Filled in with the rule sets.
void expand_sprite_sets(int32_t) {}

}  // namespace vesk
