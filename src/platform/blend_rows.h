// The compositor's hot path: pictures blended over the back buffer, as every transparent
// layer and every transition frame is drawn. The pixels under a blend may be read from
// another buffer than the one written (a kept copy of the scene under a transition), so
// that a blend reads its sources once and writes its result once.
#pragma once

#include <cstdint>

namespace vesk {

// w x h pixels of three buffers; strides in pixels. `below` may be `dst` itself.
struct BlendRows {
    uint32_t* dst = nullptr;
    int dst_stride = 0;
    const uint32_t* below = nullptr;
    int below_stride = 0;
    const uint32_t* src = nullptr;  // premultiplied
    int src_stride = 0;
    int w = 0, h = 0;
};

// The blends use vector forms of at most `bits` (512, 256; 0 none) that the processor has,
// the widest by default; returns the width now used. Tests check each form with it.
int limit_blend_vector_bits(int bits);

// dst = s x opacity + below x (1 - alpha(s) x opacity). With `opaque_source` the source's
// alpha is taken as 255 (a picture drawn opaque). False when this processor lacks the
// vector unit; the caller then blends another way.
bool blend_premultiplied_rows(const BlendRows& rows, int opacity, bool opaque_source);

// The edge of a rule blend: a mask level's coverage is 0 up to `border` and rises over
// range + 1 levels above it to 255, times `opacity`.
struct RuleEdge {
    int border = 0;
    int range = 0;
    int opacity = 255;
};
int rule_coverage(int level, const RuleEdge& edge);

// The same with a coverage for each pixel instead of one opacity: that of the pixel's level
// in `mask` (a byte a pixel, its stride in bytes). False as above.
bool blend_rule_rows(const BlendRows& rows, bool opaque_source, const uint8_t* mask,
                     int mask_stride, const RuleEdge& edge);

}  // namespace vesk
