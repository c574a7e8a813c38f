// A whole game build (vesk-mkgame's work, in the process) of a folder of photo-like 1280 x 720
// pictures against zlib's deflate (level 6) of the same pixels one picture after the other,
// measured in the same run: the "vs_deflate" counter is build time / deflate time (goal:
// <= 1). `bench_make_game --write-source DIR [COUNT]` only writes such a source folder.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "photo_picture.h"
#include "platform/files.h"
#include "platform/png_image.h"
#include "platform/soft_image.h"
#include "tools/game_maker.h"

namespace {

// Both picture generators below are asked for this size, so the PNG files and the deflate
// reference always hold the same number of pixels.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Writes `count` pictures as PNG files under folder/pictures, named PHOTO000, PHOTO001 and so on,
// from seeds 1 to count. It returns false as soon as the folder cannot be made or a save reports
// nonzero. A count of zero or less writes no picture and still returns true once the folder
// exists.
bool write_source(const std::string& folder, int count) {
    std::error_code error;
    std::filesystem::create_directories(folder + "/pictures", error);
    if (error) return false;
    for (int i = 0; i < count; ++i) {
        const std::vector<uint8_t> pixels = vesk::bench::photo_picture(kWidth, kHeight, i + 1);
        const int image = vesk::dxlib_make_soft_image(kWidth, kHeight);
        std::memcpy(vesk::dxlib_get_soft_image_pixels(image), pixels.data(), pixels.size());
        char name[32];
        std::snprintf(name, sizeof name, "/pictures/PHOTO%03d.png", i);
        const int ok = vesk::save_soft_image_png(folder + name, image);
        vesk::dxlib_delete_soft_image(image);
        if (ok != 0) return false;
    }
    return true;
}

void BM_MakeGamePictures(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    const int count = static_cast<int>(state.range(0));
    namespace fs = std::filesystem;
    // The count is part of the folder name, so the 1- and 16-picture runs never share a folder,
    // and remove_all clears what an earlier run left there.
    const fs::path dir = fs::temp_directory_path() / ("bench_make_game_" + std::to_string(count));
    fs::remove_all(dir);
    const std::string src = (dir / "src").string();
    const std::string game = (dir / "game").string();
    if (!write_source(src, count)) {
        state.SkipWithError("cannot write the source folder");
        return;
    }
    // These are regenerated from the same seeds i + 1 that write_source used, so deflate
    // compresses exactly the pixels that the build reads back from the PNG files.
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < count; ++i)
        pictures.push_back(vesk::bench::photo_picture(kWidth, kHeight, i + 1));
    // One buffer serves every compress2 call because all pictures have one size; compressBound is
    // taken for 1280 x 720 x 4 = 3,686,400 bytes.
    std::vector<uint8_t> deflated(compressBound(pictures[0].size()));
    clock::duration build{};
    clock::duration deflate{};
    for (auto _ : state) {
        auto t0 = clock::now();
        std::vector<std::string> errors;
        // A failed build stops the whole process, and so does a failed compress2 below, so no
        // figure is ever reported for work that did not finish.
        if (!vesk::make_game_folder(src, game, errors)) std::abort();
        auto t1 = clock::now();
        for (const std::vector<uint8_t>& p : pictures) {
            // compress2 overwrites size with the compressed length, so it is reset to the full
            // buffer before each picture.
            uLongf size = deflated.size();
            if (compress2(deflated.data(), &size, p.data(), p.size(), 6) != Z_OK) std::abort();
        }
        auto t2 = clock::now();
        build += t1 - t0;
        deflate += t2 - t1;
    }
    // The ratio is of sums over all iterations, not of medians; for example, 1.5 s of build
    // against 2 s of deflate gives 0.75.
    state.counters["vs_deflate"] =
        std::chrono::duration<double>(build) / std::chrono::duration<double>(deflate);
    fs::remove_all(dir);
    // This is the mean build time per picture; for example, 960 ms of build over 3 iterations of
    // 16 pictures gives 20 ms.
    state.counters["ms_a_picture"] =
        std::chrono::duration<double, std::milli>(build).count() / state.iterations() / count;
}
BENCHMARK(BM_MakeGamePictures)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--write-source") == 0) {
        // Without a COUNT, the default of 16 matches the larger benchmark argument. atoi turns a
        // non-numeric COUNT into 0, which writes only an empty pictures folder.
        const int count = argc == 4 ? std::atoi(argv[3]) : 16;
        const bool ok = write_source(argv[2], count);
        if (!ok) std::fprintf(stderr, "bench_make_game: cannot write %s\n", argv[2]);
        return ok ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
