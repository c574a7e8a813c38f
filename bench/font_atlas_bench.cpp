// The glyph atlas of a start without its cache file, or of a font applied in the settings:
// `build_ms` is what the frame waits for (every cell rendered on every core), `write_ms` the
// cache file written behind it, `serial_ms` the same cells rendered one after the other on
// one thread, measured in the same run; `vs_serial` = build / serial, and `vs_read` = build /
// reading the cache file back (the cost of a start with the cache).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "frame_copy_ratio.h"
#include "scene/glyph_atlas.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/font_setup.h"

namespace {

using vesk::bench::elapsed_ns;
using vesk::bench::median;

// "ＭＳ ゴシック", as the demo game asks for it.
constexpr const char* kFace = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";

void render_serially() {
    for (int32_t lead = 0; lead <= 0xEF; ++lead)
        for (int32_t trail = 0; trail <= 0xFF; ++trail) {
            const int32_t code = lead == 0 ? trail : lead << 8 | trail;
            if (code >= 0x20 && vesk::glyph_cell_index(code) >= 0) vesk::rasterize_glyph(code, 0);
        }
}

void BM_BuildFontAtlas(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path old_folder = fs::current_path();
    const fs::path folder = fs::temp_directory_path() / "vesk-font-atlas-bench";
    fs::create_directories(folder);
    fs::current_path(folder);
    vesk::create_glyph_work_buffers();
    vesk::config.font_face_name = kFace;
    vesk::config.font_primitive = 0;
    vesk::vars.user_settings.g[vesk::SETTING_FONT_BOLD] = 0;
    vesk::config.glyph_size = static_cast<int32_t>(state.range(0));
    vesk::compute_glyph_cell();

    std::vector<double> builds, writes, serials, reads;
    for (auto _ : state) {
        builds.push_back(elapsed_ns([] { vesk::build_font_atlas(); }));
        writes.push_back(elapsed_ns([] { vesk::finish_font_cache_write(); }));
        serials.push_back(elapsed_ns(render_serially));
        reads.push_back(
            elapsed_ns([] { benchmark::DoNotOptimize(vesk::read_font_atlas_cache()); }));
    }
    const double build = median(builds);
    state.counters["build_ms"] = build / 1e6;
    state.counters["write_ms"] = median(writes) / 1e6;
    state.counters["serial_ms"] = median(serials) / 1e6;
    state.counters["vs_serial"] = build / median(serials);
    state.counters["vs_read"] = build / median(reads);
    vesk::glyph_atlas.atlas = {};
    fs::current_path(old_folder);
    fs::remove_all(folder);
}
BENCHMARK(BM_BuildFontAtlas)->Arg(24)->Arg(96)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
