#include "scene/rule_sets.h"

namespace vesk {

RuleSets rule_sets;

}  // namespace vesk
