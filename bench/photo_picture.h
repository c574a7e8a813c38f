// A photo-like picture for the packing benchmarks: smooth gradients in every channel under
// a little noise, opaque, B, G, R, A bytes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace vesk::bench {

inline std::vector<uint8_t> photo_picture(int width, int height, unsigned seed) {
    std::vector<uint8_t> p(static_cast<size_t>(width) * height * 4);
    std::mt19937 rng(seed);
    auto noisy = [&](double v) {
        const int n = static_cast<int>(rng() % 7) - 3;
        return static_cast<uint8_t>(std::clamp(static_cast<int>(v) + n, 0, 255));
    };
    const double phase = seed % 7;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double fx = static_cast<double>(x) / width;
            const double fy = static_cast<double>(y) / height;
            uint8_t* q = &p[(static_cast<size_t>(y) * width + x) * 4];
            q[0] = noisy(120 + 80 * std::sin(fx * 3 + phase) * std::cos(fy * 2));
            q[1] = noisy(100 + 60 * fy + 40 * std::sin(fx * 5 + fy * 3 + phase));
            q[2] = noisy(90 + 100 * fx * fy + 30 * std::cos(fy * 7 + phase));
            q[3] = 255;
        }
    }
    return p;
}

}  // namespace vesk::bench
