#include "scene/transitions.h"

namespace vesk {

TransitionState transitions;

// Filled in with the transitions.
void start_transition(int32_t) {}
void load_rule_mask(int32_t, std::string_view) {}
void build_rule_mask(int32_t) {}

void step_transition() {}

}  // namespace vesk
