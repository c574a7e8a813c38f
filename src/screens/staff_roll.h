// The staff roll: lines and pictures fed by the script while the roll runs.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

struct StaffRollState {
    int32_t roll_needs_line = 0;  // the roll asks the script for its next line
};
extern StaffRollState staff_roll;

// The frame step of the staff roll mode.
void update_staff_roll();

void start_staff_roll(int32_t x, int32_t interval, int32_t height);
void end_staff_roll();
void add_staff_roll_line(std::string_view text);
void show_staff_roll_picture(std::string_view name);
// Stops the lines moving for the rest of the roll.
void freeze_staff_roll();

void draw_staff_roll();

// A press during the roll (button bits).
void staff_roll_on_click(int32_t flags);

}  // namespace vesk
