// The compositor's hot path: premultiplied pixels blended over the back buffer at an
// opacity, as every transparent full-screen layer is drawn each frame.
#pragma once

#include <cstdint>

namespace vesk {

// d = s x opacity + d x (1 - alpha(s) x opacity) for w x h pixels (strides in pixels).
// False when this processor lacks the vector unit; the caller then blends another way.
bool blend_premultiplied_rows(uint32_t* dst, int dst_stride, const uint32_t* src, int src_stride,
                              int w, int h, int opacity);

}  // namespace vesk
