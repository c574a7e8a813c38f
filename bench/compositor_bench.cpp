// Full-screen draws of the compositor against a memcpy of one frame timed in the same run.
// The counter `frame_copies` is the cost of one draw in frame copies (the reported times
// include the interleaved copies). Goal: an alpha-blended full-screen draw costs at most 3.
#include <benchmark/benchmark.h>

#include "frame_copy_ratio.h"
#include "platform/graphs.h"
#include "platform/kit.h"
#include "platform/soft_image.h"

namespace {

using namespace vesk;

using vesk::bench::kFrameBytes;
using vesk::bench::kH;
using vesk::bench::kW;

// Draws are carried out when the back buffer is read.
void report(benchmark::State& state, auto&& draw) {
    vesk::bench::report_frame_copies(state, [&] {
        draw();
        draw_screen_pixels();
    });
}

void start_kit() {
    if (kit_state.started) return;
    dxlib_set_headless(true);
    dxlib_set_graph_mode(kW, kH, 32, 60);
    dxlib_init();
}

// A frame-sized picture whose alpha varies, as sprites and text layers have.
int frame_graph(bool with_alpha) {
    int si = dxlib_make_soft_image(kW, kH);
    uint8_t* p = dxlib_get_soft_image_pixels(si);
    for (size_t i = 0; i < kFrameBytes; i += 4) {
        p[i] = static_cast<uint8_t>(i * 7);
        p[i + 1] = static_cast<uint8_t>(i * 13);
        p[i + 2] = static_cast<uint8_t>(i * 3);
        p[i + 3] = with_alpha ? static_cast<uint8_t>((i / 4) % 251) : 255;
    }
    int g = dxlib_create_graph_from_soft_image(si);
    dxlib_delete_soft_image(si);
    return g;
}

void run_draw(benchmark::State& state, int opacity, int trans, bool with_alpha) {
    start_kit();
    int g = frame_graph(with_alpha);
    dxlib_set_draw_blend_mode(kBlendAlpha, opacity);
    // A frame equal to the last one is not drawn at all: every other draw is a row lower.
    int row = 0;
    report(state, [&] { dxlib_draw_graph(0, row ^= 1, g, trans); });
    dxlib_delete_graph(g);
}

void BM_FrameMemcpy(benchmark::State& state) {
    std::vector<uint8_t> a(kFrameBytes, 1), b(kFrameBytes, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kFrameBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_FrameMemcpy);

void BM_AlphaBlendedFullScreen(benchmark::State& state) {
    run_draw(state, 160, 1, true);
}
BENCHMARK(BM_AlphaBlendedFullScreen);

void BM_AlphaBlendedFullScreenFullOpacity(benchmark::State& state) {
    run_draw(state, 255, 1, true);
}
BENCHMARK(BM_AlphaBlendedFullScreenFullOpacity);

void BM_OpaqueFullScreen(benchmark::State& state) {
    run_draw(state, 255, 0, false);
}
BENCHMARK(BM_OpaqueFullScreen);

void BM_OpaqueFullScreenWithOpacity(benchmark::State& state) {
    run_draw(state, 128, 0, false);
}
BENCHMARK(BM_OpaqueFullScreenWithOpacity);

void BM_RuleBlendFullScreen(benchmark::State& state) {
    start_kit();
    int g = frame_graph(false);
    int mask = dxlib_make_grey_soft_image(kW, kH);
    uint8_t* m = dxlib_get_soft_image_pixels(mask);
    for (size_t i = 0; i < static_cast<size_t>(kW) * kH; ++i)
        m[i] = static_cast<uint8_t>(i % kW * 255 / kW);
    int rule = dxlib_create_blend_graph_from_soft_image(mask);
    dxlib_set_draw_blend_mode(kBlendAlpha, 255);
    report(state, [&] { dxlib_draw_blend_graph(0, 0, g, 0, rule, 128, 64); });
    dxlib_delete_graph(g);
    dxlib_delete_graph(rule);
    dxlib_delete_soft_image(mask);
}
BENCHMARK(BM_RuleBlendFullScreen);

}  // namespace
