// Timing against a memcpy of one 1280 x 720 frame measured alternately in the same run, so
// that a figure holds on a loaded machine.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vesk::bench {

constexpr int kW = 1280, kH = 720;
constexpr size_t kFrameBytes = static_cast<size_t>(kW) * kH * 4;

inline double elapsed_ns(auto&& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

inline double median(std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Runs `work` and a frame copy alternately and reports the median work in frame copies as
// the counter `frame_copies`.
inline void report_frame_copies(benchmark::State& state, auto&& work) {
    static std::vector<uint8_t> a(kFrameBytes, 1), b(kFrameBytes, 2);
    std::vector<double> copies, works;
    for (auto _ : state) {
        copies.push_back(elapsed_ns([&] {
            std::memcpy(b.data(), a.data(), kFrameBytes);
            benchmark::ClobberMemory();
        }));
        works.push_back(elapsed_ns([&] {
            work();
            benchmark::ClobberMemory();
        }));
    }
    state.counters["frame_copies"] = median(works) / median(copies);
}

}  // namespace vesk::bench
