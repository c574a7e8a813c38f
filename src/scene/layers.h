// The background and overlay layers.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

// Sets the background and starts the transition (a number or a TransitionCode byte;
// negative: none).
void set_background(std::string_view name, int32_t transition);
// The overlay picture ("" none) with its transition.
void set_overlay_layer(std::string_view name, int32_t transition);
// Zoom in per mille (0 ends it) over `time` ms, centred on the picture point x, y.
void set_background_zoom(int32_t zoom, int32_t time, int32_t x, int32_t y);

}  // namespace vesk
