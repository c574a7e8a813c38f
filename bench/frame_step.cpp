// The whole frame step (input, script, draw_screen, flip; headless) of a 1280 x 720 scene
// against a memcpy of one frame timed in the same run; the counter `frame_copies` is one
// frame's cost in frame copies. Goals: a click wait with nothing moving at most 0.2, a page
// typing at most 4, a rule wipe at most 7.
//
// `bench_frame_step --write-game DIR` only builds the scene game into DIR (scripts/idle-cpu
// measures it in a real window).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "frame_copy_ratio.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/kit.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "scene_game.h"
#include "script/interpreter.h"
#include "shell/frame_loop.h"
#include "shell/startup.h"

namespace {

using namespace vesk;

// Story lines after the opening page, by benchmark.
const std::string kTypingStory = "@LOOP\n{\n" + bench::sjis_text(80, 7) + "\n}\n";
const std::string kCrossfadeStory = "@LOOP\n{\n@BG BG2,2\n@BG BG1,2\n}\n";
const std::string kRuleWipeStory = "@LOOP\n{\n@BG BG2,19\n@BG BG1,19\n}\n";

bool at_click_wait() {
    return script_state.wait_state == WAIT_CLICK_END_PAGE || script_state.wait_state == WAIT_CLICK;
}

// One frame; a click wait is answered with a click (the button goes up a frame later).
void frame(bool click_through) {
    static bool button_down = false;
    if (button_down) inject_mouse_button(kMouseLeft, false);
    button_down = click_through && at_click_wait();
    if (button_down) {
        inject_mouse_move(640, 360);
        inject_mouse_button(kMouseLeft, true);
    }
    run_frame_loop_pass();
}

// Runs the scene game with `story` headless: plays it to the first click wait, lets the
// opening page be, then measures `frame` per iteration.
void run_scene(benchmark::State& state, const std::string& story, bool click_through) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() /
        ("vesk-bench-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::remove_all(dir);
    if (!bench::make_scene_game(dir / "game", story)) {
        state.SkipWithError("the scene game could not be built");
        return;
    }
    const std::string old_folder = current_folder();
    set_current_folder(from_os_path((dir / "game").string()));
    set_registry_file((dir / "registry.ini").string());
    process_state.lock_path_override = (dir / "vesk.lock").string();
    dxlib_set_headless(true);
    reset_input();
    if (enter_program("") == EntryResult::run) {
        for (int i = 0; i < 600 && !at_click_wait(); ++i)
            frame(false);
        for (int i = 0; i < 60; ++i)
            frame(false);
        if (click_through) {
            for (int i = 0; i < 4; ++i)
                frame(true);
        }
        bench::report_frame_copies(state, [&] { frame(click_through); });
        exit_program();
    } else {
        state.SkipWithError("the scene game did not start");
    }
    set_registry_file("");
    process_state.lock_path_override.clear();
    set_current_folder(old_folder);
    fs::remove_all(dir);
}

void BM_IdleFrame(benchmark::State& state) {
    run_scene(state, "", false);
}
BENCHMARK(BM_IdleFrame);

void BM_BusyFrame(benchmark::State& state) {
    run_scene(state, kTypingStory, true);
}
BENCHMARK(BM_BusyFrame);

void BM_CrossfadeFrame(benchmark::State& state) {
    run_scene(state, kCrossfadeStory, true);
}
BENCHMARK(BM_CrossfadeFrame);

void BM_RuleWipeFrame(benchmark::State& state) {
    run_scene(state, kRuleWipeStory, true);
}
BENCHMARK(BM_RuleWipeFrame);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-game") == 0) {
        const bool ok = vesk::bench::make_scene_game(argv[2], "");
        if (!ok) std::fprintf(stderr, "bench_frame_step: cannot build the game in %s\n", argv[2]);
        return ok ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
