// Screen transitions and rule masks, and the effect flag that holds the game while one runs.
// A transition captures the last drawn frame and, once a drawn frame, draws that capture over
// the new scene so that the new scene is uncovered step by step.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

// The transition number that starts nothing and abandons a pending capture.
constexpr int32_t TRANSITION_NONE = 4;
// Kinds that are not a transition number of their own.
constexpr int32_t TRANSITION_MASK_FADE = 126;   // named-mask fade (MFADE)
constexpr int32_t TRANSITION_TIMED_FADE = 127;  // crossfade of a TransitionCode time

struct TransitionState {
    // 0 nothing; 1 a movie, quake or transition a click cannot cut; 2 a transition a click
    // cuts; 3 a transition of the SPR layout.
    int32_t effect_running = 0;
    int32_t mask_soft_image = -1;  // the rule-mask picture
    int32_t rule_graph = -1;       // blend graph made from it
    int32_t capture = -1;          // graph of the captured old picture
    int32_t kind = 0;              // the running transition's kind; 0 none
    // By kind: 255 counting down, 0 counting up, or milliseconds counting down.
    int32_t progress = 0;
    int32_t time = 0;  // total milliseconds of kinds 126 and 127
};
extern TransitionState transitions;

// n a transition number, or a TransitionCode byte 128-255 for a timed crossfade; -1 none.
// 0 only captures the screen (and sets step_again); 4 abandons a pending capture.
void start_transition(int32_t n);
// MFADE: the named picture becomes the mask and the masked transition runs `time` ms.
void load_rule_mask(int32_t time, std::string_view name);
// Replaces the mask picture by the built-in pattern 0-9; makes no rule graph.
void build_rule_mask(int32_t pattern);
// Replaces the rule graph by a blend graph of the current mask picture.
void remake_rule_graph();

// One frame of the running transition, drawn over the finished frame; ends it when done.
void step_transition();
// Ends the transition: kind 0, nothing running, capture freed, wipe speed back to 0.
void end_transition();
// Draws and flips frames (no input) until no effect runs.
void wait_transition_end();

// 8-bit drawing on the mask picture. Every pixel with x1 <= x < x2, y1 <= y < y2 (corners
// in order, clipped to the picture).
void fill_mask_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
// A horizontal (y1 = y2) or vertical (x1 = x2) line, its far end excluded; other lines
// draw nothing.
void draw_mask_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);

}  // namespace vesk
