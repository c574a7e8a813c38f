// The one reset returns every engine module's state to its start and frees the pictures
// the states own; a state added to a header without its reset is caught by name.
#include "shell/engine_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data/archive_images.h"
#include "data/archives.h"
#include "data/media.h"
#include "data/saves.h"
#include "platform/files.h"
#include "platform/graphs.h"
#include "platform/kit.h"
#include "platform/soft_image.h"
#include "scene/choices.h"
#include "scene/glyph_atlas.h"
#include "scene/layers.h"
#include "scene/message_pages.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/objects.h"
#include "scene/picture_store.h"
#include "scene/renderer.h"
#include "scene/rule_sets.h"
#include "scene/snapshot.h"
#include "scene/sound.h"
#include "scene/sprites.h"
#include "scene/transitions.h"
#include "scene/wady_stream.h"
#include "screens/backlog.h"
#include "screens/cg_registry.h"
#include "screens/dictionary.h"
#include "screens/font_chooser.h"
#include "screens/gallery_viewer.h"
#include "screens/map_screen.h"
#include "screens/panels.h"
#include "screens/save_load.h"
#include "screens/settings.h"
#include "screens/staff_roll.h"
#include "screens/system_definitions.h"
#include "screens/system_menu.h"
#include "screens/view_definition.h"
#include "script/calls.h"
#include "script/compiler/compiler.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/debug_font.h"
#include "shell/diagnostics.h"
#include "shell/font_setup.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "shell/input.h"
#include "shell/screen_modes.h"
#include "shell/startup.h"
#include "test_support.h"

namespace vesk {
namespace {

// A state's name, how a test or a run dirties it, and whether it is back at its start.
struct StateCheck {
    // Printed in failure messages and matched by EveryEngineStateIsChecked against the names that
    // headers declare with extern lines, so it must be the global's exact name.
    std::string name;
    // Writes a value that differs from the state's start, so the reset has something to undo.
    std::function<void()> dirty;
    // True when the field is back at its start: equal to the same field of a default-constructed
    // state, or, for the hand-written rows, empty, -1 or 0 as each row says.
    std::function<bool()> at_start;
};

// One representative field per state, compared with a default-constructed state's.
// clang-format off
#define STATE_FIELD(state, field, value) \
    StateCheck{#state, [] { state.field = value; }, \
               [] { return state.field == decltype(state){}.field; }}
// clang-format on

std::vector<StateCheck> state_checks() {
    // The STATE_FIELD rows compare one field with a default-constructed state; the rows written
    // out by hand test containers for emptiness, the snapshot handle for -1 and backlog_position
    // for 0.
    return {
        STATE_FIELD(config, window_title, "Title"),
        STATE_FIELD(debug_font, font_height, 12),
        STATE_FIELD(font_setup, glyph_cell_width, 7),
        STATE_FIELD(frame_loop, game_mode, GAME_MODE_ADVENTURE),
        STATE_FIELD(frame_state, game_width, 64),
        STATE_FIELD(input_poll, mouse_move_reports, 3),
        STATE_FIELD(screen_modes, window_rate, 2.0),
        STATE_FIELD(shell, save_folder_override, "elsewhere"),
        STATE_FIELD(archive_state, wady_music, 1),
        STATE_FIELD(media_state, temp_folder, "tmp\\"),
        STATE_FIELD(save_state, skip_next_auto_save, 1),
        STATE_FIELD(vars, system_vars[5], 9),
        STATE_FIELD(read_check_state, last_line_read, 4),
        STATE_FIELD(slot_state, read_flag_base, -1),
        STATE_FIELD(call_stack, call_depth, 2),
        STATE_FIELD(script_state, wait_state, WAIT_CLICK),
        STATE_FIELD(command_state, mask_name, "MASK"),
        STATE_FIELD(compiler_state, run_started, true),
        STATE_FIELD(choice_menu, count, 3),
        STATE_FIELD(layers, background.bg_name, "BG"),
        STATE_FIELD(message_text, speaker_name, "NAME"),
        STATE_FIELD(message_window, window_width, 100),
        STATE_FIELD(window_fade, frames_left, 5),
        STATE_FIELD(window_graphs, text_layer_changed, 1),
        STATE_FIELD(scene_objects, names[0], "OBJ"),
        STATE_FIELD(quake, type, 1),
        STATE_FIELD(face_picture, face_name, "FACE"),
        STATE_FIELD(picture_store, graphic_cache.count, 2),
        STATE_FIELD(renderer, quake_x, 3),
        STATE_FIELD(sound_channels, loop_se_name, "LOOP"),
        STATE_FIELD(sprites, sprite_count, 2),
        STATE_FIELD(transitions, effect_running, 1),
        STATE_FIELD(wady_stream, active, true),
        STATE_FIELD(history_rewind, bg_name, "BG"),
        STATE_FIELD(dictionary_screen, current_entry, 2),
        STATE_FIELD(font_chooser, open, 1),
        STATE_FIELD(viewer, page, 3),
        STATE_FIELD(map_screen, map_flag, 1),
        STATE_FIELD(panel_state, panel_kind, 2),
        STATE_FIELD(save_screen, remembered_save_page, 4),
        STATE_FIELD(config_screen, page, 1),
        STATE_FIELD(staff_roll, frozen, 1),
        STATE_FIELD(system_definitions, volume_knob_step, 8),
        STATE_FIELD(screen_state, overlay_screen, 3),
        STATE_FIELD(system_menu, bar_item2, "END"),
        STATE_FIELD(view_definition, page_count, 4),
        StateCheck{"glyph_atlas", [] { glyph_atlas.atlas.assign(16, 1); },
                   [] { return glyph_atlas.atlas.empty(); }},
        StateCheck{"message_pages", [] { message_pages.backlog_texts.add("line"); },
                   [] { return message_pages.backlog_texts.count() == 0; }},
        StateCheck{"rule_sets", [] { rule_sets.sprite_rules.add("#A"); },
                   [] { return rule_sets.sprite_rules.count() == 0; }},
        StateCheck{"snapshot", [] { snapshot.screen_snapshot = dxlib_make_soft_image(2, 2); },
                   [] { return snapshot.screen_snapshot == -1; }},
        StateCheck{"backlog_screen", [] { backlog_screen.lines.add("line"); },
                   [] { return backlog_screen.lines.count() == 0; }},
        StateCheck{"backlog_position", [] { backlog_position = 3; },
                   [] { return backlog_position == 0; }},
        StateCheck{"cg_registry", [] { cg_registry.names.add("CG"); },
                   [] { return cg_registry.names.count() == 0; }},
        StateCheck{"archive_images", [] { archive_images.reported_missing.insert("SYS_A"); },
                   [] { return archive_images.reported_missing.empty(); }},
        StateCheck{"source_table", [] { source_table.names.add("A"); },
                   [] { return source_table.names.count() == 0; }},
    };
}

#undef STATE_FIELD

// Dirtying every row first and asserting that each one really changed guards against a row that
// would pass anyway, such as a dirty value equal to the start value.
TEST(EngineState, ResetReturnsEveryModuleToItsStart) {
    for (const StateCheck& check : state_checks()) {
        check.dirty();
        EXPECT_FALSE(check.at_start()) << check.name << " was not dirtied";
    }
    // A single call must restore every row; no per-module reset is called here.
    reset_engine_state();
    for (const StateCheck& check : state_checks())
        EXPECT_TRUE(check.at_start()) << check.name << " kept its value over the reset";
}

// Besides data, the reset restores the injectable callbacks: the report observer is dropped,
// maintenance_build is emptied and font_cache_writer goes back to write_os_file_atomic.
TEST(EngineState, ResetForgetsTheHooks) {
    int reports = 0;
    set_report_observer([&reports](int, std::string_view) { ++reports; });
    maintenance_build = [](int32_t) {};
    font_cache_writer = [](const std::string&, std::span<const std::span<const uint8_t>>,
                           const std::atomic<bool>&) { return false; };
    reset_engine_state();
    // With the observer dropped, this report must not reach the counting lambda, so reports stays
    // 0.
    report_script_error(report_runtime, "after the reset");
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(maintenance_build, nullptr);
    // font_cache_writer is compared with a copy of the same type, so it must hold
    // write_os_file_atomic itself and not some other writer.
    const decltype(font_cache_writer) writer = write_os_file_atomic;
    EXPECT_EQ(font_cache_writer, writer);
}

// The atlas's cache write, held open long enough for the reset to meet it.
std::atomic<int> cache_writes{0};
// cache_writing stays true for the whole held write, so the test can tell whether a write was
// still running when the reset returned; cache_writes counts the writes the atlas build started.
std::atomic<bool> cache_writing{false};
bool held_cache_write(const std::string& os_path, std::span<const std::span<const uint8_t>> pieces,
                      const std::atomic<bool>& cancel) {
    cache_writing = true;
    ++cache_writes;
    // The 50 ms pause keeps the write running long enough for reset_engine_state to meet it in
    // progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Hands the same path, pieces and cancel flag to the real writer, so the file is produced
    // exactly as the engine's own write would produce it.
    const bool ok = write_os_file_atomic(os_path, pieces, cancel);
    cache_writing = false;
    return ok;
}

// The write reads the atlas the reset restarts: it must end first, leaving the old file or
// the whole new one beside no temporary.
TEST(EngineState, AResetDuringTheAtlasCacheWriteLeavesAWholeFile) {
    // Runs once with no cache file and once over an older file, so both creating and replacing the
    // file are covered.
    for (const bool old_file : {false, true}) {
        SCOPED_TRACE(old_file ? "over an old file" : "with none before");
        // kFontCacheFile is read and written inside this directory, which the listing of
        // dir.path() at the end relies on.
        test::TempDir dir(true);
        reset_engine_state();
        // The work buffers and the glyph cell must exist before build_font_atlas can render;
        // compute_glyph_cell derives the cell from glyph_size 8.
        create_glyph_work_buffers();
        config.font_face_name = "IPA\x83\x53\x83\x56\x83\x62\x83\x4e";  // IPAゴシック
        config.glyph_size = 8;
        compute_glyph_cell();
        const std::string old = "an older atlas";
        if (old_file) dir.write(kFontCacheFile, old);
        // The held writer makes the cache write slow enough that it is still running when the
        // reset comes, unless the reset waits for it.
        font_cache_writer = held_cache_write;
        cache_writes = 0;

        // Builds the atlas and starts its cache write through font_cache_writer.
        build_font_atlas();
        // The expected file: a kFontCacheHeaderBytes header with the cell width in byte 0, the
        // cell height in byte 1 and the face name from byte 2, followed by the atlas, captured
        // before the reset clears it.
        std::string whole(kFontCacheHeaderBytes, '\0');
        whole[0] = static_cast<char>(font_setup.glyph_cell_width);
        whole[1] = static_cast<char>(font_setup.glyph_cell_height);
        whole.replace(2, config.font_face_name.size(), config.font_face_name);
        whole.append(glyph_atlas.atlas.begin(), glyph_atlas.atlas.end());
        // still_writing is sampled right after the reset returns; the test expects false, so the
        // reset must let a running write end before it restarts the atlas.
        reset_engine_state();
        const bool still_writing = cache_writing;
        finish_font_cache_write();  // a write the reset left running ends before the folder
        // Putting the real writer back keeps the held one out of later tests.
        font_cache_writer = write_os_file_atomic;

        // Exactly one write means the face was found and the atlas was built; zero means the build
        // started no write.
        ASSERT_EQ(cache_writes, 1) << "no face to build the atlas with";
        EXPECT_FALSE(still_writing);
        std::string file;
        read_whole_file(kFontCacheFile, file);
        // The file must be either the whole new file or, when one existed, the untouched old one;
        // any mix or truncation fails.
        EXPECT_TRUE(file == whole || (old_file && file == old)) << file.size();
        // No name containing .tmp- may remain beside the cache file.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
                << entry.path();
    }
}

// The name an `extern Type name;` line of a header declares; empty for any other line, for
// constants and for function hooks (ResetForgetsTheHooks checks those).
std::string declared_state(const std::string& line) {
    // Only lines starting with extern count, and extern const constants are skipped.
    if (line.rfind("extern ", 0) != 0 || line.rfind("extern const ", 0) == 0) return "";
    // A (* marks a function-pointer declaration such as a hook, which ResetForgetsTheHooks checks
    // instead.
    if (line.find("(*") != std::string::npos) return "";
    // A declaration that does not end with a semicolon on the same line is ignored.
    if (line.empty() || line.back() != ';') return "";
    const size_t space = line.rfind(' ');
    // The name is the last space-separated word without its semicolon: "extern Config config;"
    // yields "config".
    return line.substr(space + 1, line.size() - space - 2);
}

// Every state an engine header declares has its row above, so a module added later is
// reset (and checked) too. The platform layer's states are the environment, not reset.
TEST(EngineState, EveryEngineStateIsChecked) {
    // The check runs both ways: every declared state needs a row, and every row needs a
    // declaration.
    std::set<std::string> checked;
    for (const StateCheck& check : state_checks())
        checked.insert(check.name);
    std::set<std::string> declared;
    // The platform folder is not scanned, matching the rule above that its states are not reset.
    for (const char* folder : {"shell", "data", "script", "scene", "screens"})
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(test::source_dir() + "/src/" + folder)) {
            if (entry.path().extension() != ".h") continue;
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line))
                if (const std::string name = declared_state(line); !name.empty())
                    declared.insert(name);
        }
    // A declared state without a row would be left unchecked by ResetReturnsEveryModuleToItsStart.
    for (const std::string& name : declared)
        EXPECT_TRUE(checked.count(name) != 0) << name << " is declared but never checked";
    // A row whose name no header declares is stale or misspelled.
    for (const std::string& name : checked)
        EXPECT_TRUE(declared.count(name) != 0) << name << " is checked but not declared";
}

// Starts a 16 by 16 headless kit so graphs can be created, then resets so the states hold no
// handles from earlier tests.
struct EngineStatePictures : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(test::start_headless_kit(16, 16), 0);
        reset_engine_state();
    }
    void TearDown() override {
        // Ending the kit and deleting every soft image frees whatever the reset left, so a failing
        // test does not pass pictures on to the next.
        dxlib_end();
        dxlib_delete_all_soft_images();
    }
    // Each call makes a fresh 2 by 2 picture; graph() turns a new soft image into a graph handle.
    static int32_t image() { return dxlib_make_soft_image(2, 2); }
    static int32_t graph() { return dxlib_create_graph_from_soft_image(image()); }
};

TEST_F(EngineStatePictures, ResetFreesThePicturesTheStatesOwn) {
    // Soft-image handles owned by several states, many inside nested arrays, so the reset must
    // walk those arrays to free them.
    std::vector<int32_t*> images = {&picture_store.graphic_cache.slots[3].soft_image,
                                    &layers.zoom.picture,
                                    &message_window.quick_buttons[2].images[1],
                                    &choice_menu.text_images[1][0],
                                    &transitions.mask_soft_image,
                                    &panel_state.text_image,
                                    &save_screen.panels[5],
                                    &viewer.chars.pictures[4].soft_image,
                                    &staff_roll.lines[7].soft_image};
    // Graph handles owned by states, checked through the graph side of the kit.
    std::vector<int32_t*> graphs = {&picture_store.sprite_parts.slots[2].graph,
                                    &scene_objects.graphs[4],
                                    &window_graphs.text_layer_graph,
                                    &renderer.panic_graph,
                                    &dictionary_screen.hover_graphs[3],
                                    &config_screen.graphs[1],
                                    &system_menu.graph};
    // The handles are copied out because the reset overwrites the fields that held them.
    std::vector<int32_t> made_images, made_graphs;
    for (int32_t* handle : images)
        made_images.push_back(*handle = image());
    for (int32_t* handle : graphs)
        made_graphs.push_back(*handle = graph());
    reset_engine_state();
    for (int32_t handle : made_images)
        EXPECT_FALSE(dxlib_is_soft_image(handle)) << "soft image " << handle;
    for (int32_t handle : made_graphs)
        EXPECT_FALSE(dxlib_is_graph(handle)) << "graph " << handle;
    // Owned soft-image fields return to -1; the graph fields are checked only for having been
    // freed.
    for (int32_t* handle : images)
        EXPECT_EQ(*handle, -1);
}

TEST_F(EngineStatePictures, ResetLeavesBorrowedAndOutsidePicturesAlone) {
    // Made outside any state, so only the test owns this picture.
    const int32_t outside = image();
    scene_objects.soft_images[0] = outside;  // borrowed: the picture cache's to free
    reset_engine_state();
    EXPECT_TRUE(dxlib_is_soft_image(outside));
    // The borrowed field is reset to 0 while the picture it named survives the reset.
    EXPECT_EQ(scene_objects.soft_images[0], 0);
}

}  // namespace
}  // namespace vesk
