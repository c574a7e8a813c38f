// Numbers built from the engine's words, which saves and scripts may set to anything.
#pragma once

#include <cstdint>

namespace vesk {

// Positions and counts are summed in 64 bits and held to int here, so a far-off place stays
// far off (and off the screen) instead of wrapping round.
constexpr int32_t held_to_int32(int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

}  // namespace vesk
