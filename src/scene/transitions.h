// Screen transitions and rule masks, and the effect flag that holds the game while one runs.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

struct TransitionState {
    // 0 nothing; 1 a movie, quake or transition a click cannot cut; 2 a transition a click
    // cuts; 3 a transition of the SPR layout.
    int32_t effect_running = 0;
    int32_t mask_soft_image = -1;  // the rule-mask picture
    int32_t rule_graph = -1;       // blend graph made from it
    int32_t capture = -1;          // graph of the captured old picture
    int32_t kind = 0;              // the running transition's kind; 0 none
};
extern TransitionState transitions;

// n a transition number, or a TransitionCode byte 128-255 for a timed crossfade; -1 none.
void start_transition(int32_t n);
// MFADE: the named picture becomes the mask and the masked transition runs `time` ms.
void load_rule_mask(int32_t time, std::string_view name);
// Replaces the mask picture by the built-in pattern 0-9; makes no rule graph.
void build_rule_mask(int32_t pattern);

// One frame of the running transition, drawn over the finished frame.
void step_transition();

}  // namespace vesk
