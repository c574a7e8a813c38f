// The in-memory alpha blend of a full 1280 x 720 picture against a memcpy of one frame timed
// in the same run. The counter `frame_copies` is the cost of one blend in frame copies.
// Goal: at most 3.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/soft_image.h"
#include "scene/image_ops.h"

namespace {

using namespace vesk;

constexpr int kW = 1280, kH = 720;
constexpr size_t kFrameBytes = static_cast<size_t>(kW) * kH * 4;

double elapsed_ns(auto&& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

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

// Times the blend and a memcpy of one frame alternately, so both see the same machine load,
// and reports the median blend in frame copies.
void BM_FullScreenBlend(benchmark::State& state) {
    static std::vector<uint8_t> a(kFrameBytes, 1), b(kFrameBytes, 2);
    const int dst = frame_image(false), src = frame_image(true);
    std::vector<double> copies, blends;
    for (auto _ : state) {
        copies.push_back(elapsed_ns([&] {
            std::memcpy(b.data(), a.data(), kFrameBytes);
            benchmark::ClobberMemory();
        }));
        blends.push_back(elapsed_ns([&] {
            alpha_blend_image(dst, 0, 0, src);
            benchmark::ClobberMemory();
        }));
    }
    state.counters["frame_copies"] = median(blends) / median(copies);
    dxlib_delete_soft_image(dst);
    dxlib_delete_soft_image(src);
}
BENCHMARK(BM_FullScreenBlend)->Unit(benchmark::kMicrosecond);

}  // namespace
