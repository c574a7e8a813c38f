/*
 * A linear congruential generator in shared state; seeding stores the seed and advances it once.
 */
#include "platform/random.h"

namespace vesk {

RandomState random_state;

void seed_random(uint32_t seed) {
    random_state.state = seed;
    next_random();
}

int32_t next_random() {
    random_state.state = random_state.state * 22695477u + 1u;
    // For example, state 1 becomes 22695478, and 22695478 >> 16 = 346.
    return static_cast<int32_t>((random_state.state >> 16) & 0x7FFF);
}

}  // namespace vesk
