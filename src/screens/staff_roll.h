// The staff roll: lines and pictures fed by the script while the roll runs. Each line enters
// low on the screen and rises a pixel a step, fading in and, near the top, out; pictures
// cross-fade over each other. The roll asks the script for its next line at a fixed interval.
#pragma once

#include <cstdint>
#include <string_view>

#include "screens/screen_handlers.h"

namespace vesk {

extern const ScreenHandlerSet kStaffRollScreen;

constexpr int32_t STAFF_ROLL_MAX_LINES = 100;
// Lines enter at this height whatever the game height.
constexpr int32_t STAFF_ROLL_START_Y = 600;
// Steps a frame once a player who finished the game clicked.
constexpr int32_t STAFF_ROLL_FAST_STEPS = 30;
// The end's fade to black: the drawing factor falls from full (256) by one a frame.
constexpr int32_t STAFF_ROLL_FADE_FRAMES = 256;
// The end fades the music out as `@MUSIC -4` does.
constexpr int32_t STAFF_ROLL_MUSIC_FADE_STEP = 4;

struct StaffRollLine {
    int32_t soft_image = -1;  // owned by the line; -1 the slot holds no line
    int32_t graph = -1;       // -1 nothing to draw
    int32_t x = 0;
    int32_t y = 0;
    int32_t alpha = 0;  // 0-255
};

struct StaffRollPicture {
    int32_t soft_image = -1;  // borrowed from the picture cache
    int32_t graph = -1;
    int32_t alpha = 0;  // 0-255
};

struct StaffRollState {
    int32_t roll_needs_line = 0;  // the roll asks the script for its next line
    int32_t centre_x = 0;
    int32_t line_height = 0;
    int32_t interval = 0;  // between line requests, 0.1 ms
    int32_t elapsed = 0;   // since the last request, 0.1 ms
    int32_t slot_count = 0;
    int32_t newest = 0;  // ring index of the newest line
    int32_t fast = 0;
    int32_t frozen = 0;
    int32_t end_counter = 0;  // 0 running; from 1 while the roll fades out
    StaffRollPicture pictures[2];
    int32_t current_picture = 0;
    StaffRollLine lines[STAFF_ROLL_MAX_LINES];
};
extern StaffRollState staff_roll;

// The frame step of the staff roll mode.
void update_staff_roll();

// x the lines' centre, interval in ms between line requests, height of a line in pixels.
void start_staff_roll(int32_t x, int32_t interval, int32_t height);
void end_staff_roll();
// The next line (name placeholders already replaced); an empty text leaves a blank line.
void add_staff_roll_line(std::string_view text);
void show_staff_roll_picture(std::string_view name);
// Stops the lines moving for the rest of the roll.
void freeze_staff_roll();

void draw_staff_roll();

// A press during the roll (button bits).
void staff_roll_on_click(int32_t flags);

}  // namespace vesk
