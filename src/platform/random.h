// The engine's one random generator: state = state x 22695477 + 1 (32-bit wrap-around),
// each draw (state >> 16) & 0x7FFF.
#pragma once

#include <cstdint>

namespace vesk {

struct RandomState {
    uint32_t state = 1;
};
extern RandomState random_state;

// Sets the state and advances it once.
void seed_random(uint32_t seed);
// 0-32767.
int32_t next_random();

}  // namespace vesk
