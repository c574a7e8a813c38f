// The dictionary screen.
#pragma once

#include <cstdint>

namespace vesk {

void open_dictionary();
void update_dictionary();
void close_dictionary();

// The dictionary's input: a press (button bits), a mouse move, the wheel and a release.
void click_dictionary(int32_t flags);
void hover_dictionary();
void wheel_dictionary();
void release_dictionary();

}  // namespace vesk
