#include "scene/layers.h"

namespace vesk {

// Filled in with the background and overlay layers.
void set_background(std::string_view, int32_t) {}
void set_overlay_layer(std::string_view, int32_t) {}
void set_background_zoom(int32_t, int32_t, int32_t, int32_t) {}

}  // namespace vesk
