// The save and load screen.
#pragma once

#include <cstdint>

namespace vesk {

void close_save_load_screen();

// The save and load screen's input: a press (button bits) and a mouse move.
void click_save_load_screen(int32_t flags);
void hit_test_save_load_screen();

}  // namespace vesk
