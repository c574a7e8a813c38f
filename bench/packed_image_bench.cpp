// Packed-picture decoding of a 1280 x 720 picture against zlib's inflate of the same pixels,
// measured in the same run: the "ratio" counter is decode time / inflate time (goal: <= 1).
// Packing a photo-like 1280 x 720 picture against zlib's deflate (level 6) of the same
// pixels: the "vs_deflate" counter is pack time / deflate time (goal: <= 1).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "data/packed_image.h"
#include "photo_picture.h"
#include "platform/soft_image.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A background-like picture: a smooth sky, flat shapes and a lightly noisy ground.
const std::vector<uint8_t>& picture() {
    // The picture is built once, on the first call, and kept; the fixed seed 7 makes the noisy
    // ground identical in every run.
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight * 4);
        std::mt19937 rng(7);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* q = &p[(static_cast<size_t>(y) * kWidth + x) * 4];
                // The top half (rows 0 to 359) is a noise-free gradient. At row 359 the first two
                // bytes reach 255 - 119 = 136 and 180 - 89 = 91, so no value wraps.
                if (y < kHeight / 2) {
                    q[0] = static_cast<uint8_t>(255 - y / 3);
                    q[1] = static_cast<uint8_t>(180 - y / 4);
                    q[2] = static_cast<uint8_t>(100 + x / 20);
                } else if ((x / 160 + y / 90) % 3 == 0) {
                    q[0] = 40, q[1] = 90, q[2] = 60;
                } else {
                    // n runs from 0 to 11 and is shared by the first two bytes. The third byte
                    // takes no noise and instead cycles through 16 values along each diagonal.
                    const int n = static_cast<int>(rng() % 12);
                    q[0] = static_cast<uint8_t>(60 + n);
                    q[1] = static_cast<uint8_t>(110 + n);
                    q[2] = static_cast<uint8_t>(80 + (x + y) % 16);
                }
                q[3] = 255;
            }
        }
        return p;
    }();
    return pixels;
}

// The picture is encoded once on first use and kept, so BM_PackedDecode and
// BM_PackedDecodeVsInflate decode the same bytes.
const std::vector<uint8_t>& packed() {
    static const std::vector<uint8_t> bytes =
        vesk::encode_packed_image(picture().data(), kWidth, kHeight);
    return bytes;
}

const std::vector<uint8_t>& deflated() {
    static const std::vector<uint8_t> bytes = [] {
        // compressBound gives room for any input of this size, and the vector is then shrunk to
        // the length that compress2 writes back into size.
        uLongf size = compressBound(picture().size());
        std::vector<uint8_t> out(size);
        compress2(out.data(), &size, picture().data(), picture().size(), Z_DEFAULT_COMPRESSION);
        out.resize(size);
        return out;
    }();
    return bytes;
}

// A negative handle means the decode failed, and that stops the process. The image is freed on
// every call so that handles do not pile up across iterations.
void decode_once() {
    const int image = vesk::decode_packed_image(packed().data(), packed().size());
    if (image < 0) std::abort();
    vesk::dxlib_delete_soft_image(image);
}

void inflate_once(std::vector<uint8_t>& out) {
    // out must already hold picture().size() bytes, because uncompress needs the whole output room
    // up front and fails on anything smaller, which aborts here.
    uLongf size = out.size();
    if (uncompress(out.data(), &size, deflated().data(), deflated().size()) != Z_OK) std::abort();
    benchmark::DoNotOptimize(out.data());
}

void BM_PackedDecode(benchmark::State& state) {
    for (auto _ : state)
        decode_once();
    // Bytes processed count raw pixels, 3,686,400 per decode rather than the packed size, so the
    // throughput compares directly with BM_ZlibInflate.
    state.counters["packed_bytes"] = static_cast<double>(packed().size());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(picture().size()));
}
BENCHMARK(BM_PackedDecode)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
    std::vector<uint8_t> out(picture().size());
    for (auto _ : state)
        inflate_once(out);
    state.counters["deflated_bytes"] = static_cast<double>(deflated().size());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(picture().size()));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

// Both in turn inside one benchmark, so the ratio holds on a noisy machine.
void BM_PackedDecodeVsInflate(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    // Decode and inflate alternate in each iteration and their times are summed separately; for
    // example, 60 ms of decode against 80 ms of inflate gives a ratio of 0.75.
    std::vector<uint8_t> out(picture().size());
    clock::duration decode{};
    clock::duration inflate{};
    for (auto _ : state) {
        auto t0 = clock::now();
        decode_once();
        auto t1 = clock::now();
        inflate_once(out);
        auto t2 = clock::now();
        decode += t1 - t0;
        inflate += t2 - t1;
    }
    state.counters["ratio"] =
        std::chrono::duration<double>(decode) / std::chrono::duration<double>(inflate);
}
BENCHMARK(BM_PackedDecodeVsInflate)->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& photo() {
    // Seed 1 gives the same pixels as the first picture that make_game_bench writes.
    static const std::vector<uint8_t> pixels = vesk::bench::photo_picture(kWidth, kHeight, 1);
    return pixels;
}

// Packing and deflating in turn inside one benchmark, so the ratio holds on a noisy machine.
void BM_PackPicture(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    const std::vector<uint8_t>& pixels = photo();
    std::vector<uint8_t> deflated(compressBound(pixels.size()));
    clock::duration pack{};
    clock::duration deflate{};
    size_t packed_size = 0;
    uLongf deflated_size = 0;
    for (auto _ : state) {
        auto t0 = clock::now();
        packed_size = vesk::encode_packed_image(pixels.data(), kWidth, kHeight).size();
        auto t1 = clock::now();
        // compress2 overwrites deflated_size with the compressed length, so it is reset to the
        // buffer size on each iteration. A smaller leftover value would make compress2 fail and
        // abort the process.
        deflated_size = deflated.size();
        // Level 6 is the level that zlib uses for Z_DEFAULT_COMPRESSION, so this deflate matches
        // the one behind BM_ZlibInflate.
        if (compress2(deflated.data(), &deflated_size, pixels.data(), pixels.size(), 6) != Z_OK)
            std::abort();
        auto t2 = clock::now();
        pack += t1 - t0;
        deflate += t2 - t1;
    }
    state.counters["vs_deflate"] =
        std::chrono::duration<double>(pack) / std::chrono::duration<double>(deflate);
    state.counters["pack_ms"] =
        std::chrono::duration<double, std::milli>(pack).count() / state.iterations();
    // The sizes reported are those of the last iteration.
    state.counters["packed_bytes"] = static_cast<double>(packed_size);
    state.counters["deflated_bytes"] = static_cast<double>(deflated_size);
}
BENCHMARK(BM_PackPicture)->Unit(benchmark::kMillisecond);

}  // namespace
