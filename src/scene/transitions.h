// Screen transitions and rule masks, and the effect flag that holds the game while one runs.
// A transition captures the last drawn frame and, once a drawn frame, draws that capture over
// the new scene so that the new scene is uncovered step by step.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

// Transition numbers as start_transition takes them, which are also the kinds they run.
enum TransitionKind : int32_t {
    TRANSITION_CAPTURE_ONLY = 0,  // captures the screen for the next transition (step_again)
    TRANSITION_FADE_QUICK = 1,    // crossfades: 8, 16 and 64 frames
    TRANSITION_FADE = 2,
    TRANSITION_FADE_SLOW = 3,
    TRANSITION_NONE = 4,             // starts nothing and abandons a pending capture
    TRANSITION_WIPE_SOFT_QUICK = 5,  // wipes by the current rule graph, soft edge
    TRANSITION_WIPE_SOFT = 6,
    TRANSITION_WIPE_SOFT_SLOW = 7,
    TRANSITION_WIPE_HARD_QUICK = 8,  // the same with a hard edge
    TRANSITION_WIPE_HARD = 9,
    TRANSITION_WIPE_HARD_SLOW = 10,
    TRANSITION_COLUMNS_LEFT = 11,   // 32-pixel columns opening from the left
    TRANSITION_BANDS_TOP = 12,      // 24-pixel bands opening from the top
    TRANSITION_COLUMNS_RIGHT = 13,  // 32-pixel columns opening from the right
    // Wipes through a built-in pattern (RulePattern), at the wipe speed.
    TRANSITION_INTERLACED_COLUMNS = 14,
    TRANSITION_INTERLACED_ROWS = 15,
    TRANSITION_INTERLACED_COLUMNS_2 = 16,
    TRANSITION_CIRCLE_OPEN = 17,   // a circle opening from the centre
    TRANSITION_CIRCLE_CLOSE = 18,  // a circle closing to the centre
    TRANSITION_NOISE = 19,
    TRANSITION_SMALL_BLOCKS = 20,
    TRANSITION_LARGE_BLOCKS = 21,
    TRANSITION_DIAGONAL = 22,
    TRANSITION_RAMP = 23,
    TRANSITION_RANDOM_ROWS = 24,
    // Kinds that are not a transition number of their own.
    TRANSITION_MASK_FADE = 126,   // named-mask fade (MFADE)
    TRANSITION_TIMED_FADE = 127,  // crossfade of a TransitionCode time
};

// The built-in rule-mask patterns of build_rule_mask.
enum RulePattern : int32_t {
    RULE_PATTERN_INTERLACED_ROWS = 0,
    RULE_PATTERN_INTERLACED_COLUMNS = 1,
    RULE_PATTERN_NOISE = 2,
    RULE_PATTERN_BLOCKS_4 = 3,  // random blocks of 4, 16 and 64 pixels a side
    RULE_PATTERN_BLOCKS_16 = 4,
    RULE_PATTERN_BLOCKS_64 = 5,
    RULE_PATTERN_RANDOM_ROWS = 6,
    RULE_PATTERN_RANDOM_ROWS_2 = 7,
    RULE_PATTERN_DIAGONAL = 8,  // diagonal 40-pixel tiles
    RULE_PATTERN_RAMP = 9,      // a horizontal ramp
};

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
