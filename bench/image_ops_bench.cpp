// The in-memory alpha blend of a full 1280 x 720 picture against a memcpy of one frame timed
// in the same run. The counter `frame_copies` is the cost of one blend in frame copies.
// Goal: at most 3.
#include <benchmark/benchmark.h>

#include "frame_copy_ratio.h"
#include "platform/soft_image.h"
#include "scene/image_ops.h"

namespace {

using namespace vesk;

using vesk::bench::kFrameBytes;
using vesk::bench::kH;
using vesk::bench::kW;

// A frame-sized picture; the source's alpha varies as sprites and text layers have.
int frame_image(bool source) {
    const int img = dxlib_make_soft_image(kW, kH);
    uint8_t* p = dxlib_get_soft_image_pixels(img);
    for (size_t i = 0; i < kFrameBytes; i += 4) {
        p[i] = static_cast<uint8_t>(i * (source ? 7 : 5));
        p[i + 1] = static_cast<uint8_t>(i * 13);
        p[i + 2] = static_cast<uint8_t>(i * 3);
        p[i + 3] = source ? static_cast<uint8_t>((i / 4) % 251) : 255;
    }
    return img;
}

void BM_FullScreenBlend(benchmark::State& state) {
    const int dst = frame_image(false), src = frame_image(true);
    vesk::bench::report_frame_copies(state, [&] { alpha_blend_image(dst, 0, 0, src); });
    dxlib_delete_soft_image(dst);
    dxlib_delete_soft_image(src);
}
BENCHMARK(BM_FullScreenBlend)->Unit(benchmark::kMicrosecond);

}  // namespace
