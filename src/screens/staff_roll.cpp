#include "screens/staff_roll.h"

namespace vesk {

StaffRollState staff_roll;

// Filled in with the staff roll.
void start_staff_roll(int32_t, int32_t, int32_t) {}
void end_staff_roll() {}
void add_staff_roll_line(std::string_view) {}
void show_staff_roll_picture(std::string_view) {}
void freeze_staff_roll() {}
void update_staff_roll() {}

void draw_staff_roll() {}

// Filled in with the staff roll.
void staff_roll_on_click(int32_t) {}

}  // namespace vesk
