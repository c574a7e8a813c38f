#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "data/archives.h"
#include "data/media.h"
#include "movie_fixture.h"
#include "ogg_fixture.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/graphs.h"
#include "platform/input.h"
#include "platform/kit.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/sound.h"
#include "scene/glyph_atlas.h"
#include "scene/renderer.h"
#include "scene/rule_sets.h"
#include "scene/sound.h"
#include "scene/transitions.h"
#include "scene/wady_stream.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/diagnostics.h"
#include "shell/engine_state.h"
#include "shell/font_setup.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "shell/game_fixture.h"
#include "shell/screen_modes.h"
#include "shell/startup.h"
#include "test_support.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::make_small_game;
using test::TempDir;

// A headless run in a fresh folder, with its own registry file and instance lock.
class StartUp : public ::testing::Test {
  protected:
    void SetUp() override {
        test::end_kit();  // start-up starts the kit itself
        dxlib_set_headless(true);
        reset_input();
        reset_engine_state();
        set_registry_file(dir_.file("registry.ini"));
        process_state.lock_path_override = dir_.file("vesk.lock");
    }
    void TearDown() override {
        dxlib_end();
        finish_font_cache_write();  // before the game folder goes
        release_single_instance();
        remove_temp_folder();
        set_registry_file("");
        process_state.lock_path_override.clear();
    }

    // Builds the game and enters its folder.
    void enter_game(const test::ScriptSources& scripts) {
        const std::string game = make_small_game(dir_, scripts);
        ASSERT_TRUE(set_current_folder(game));
    }

    int32_t stored_screen_mode() {
        return read_registry_int(open_game_registry(), config.settings_registry_section, "CFG_SCR",
                                 -1);
    }

    // The start-up message box leaves its grey box in the middle of the back buffer.
    static bool message_shown() {
        const uint8_t* centre = draw_screen_pixels() + (240 * 640 + 320) * 4;
        return centre[0] != 0 && centre[0] == centre[1] && centre[1] == centre[2];
    }

    TempDir dir_{true};
};

TEST_F(StartUp, BringsTheGameToItsFirstFrame) {
    enter_game({{"_start", "!V1=7\n"}});
    ASSERT_EQ(enter_program("run me"), EntryResult::run);
    EXPECT_EQ(shell.quit_requested, 0);
    EXPECT_EQ(shell.command_line, "RUN ME");
    EXPECT_TRUE(kit_state.started);
    EXPECT_EQ(kit_state.title, "Spine Test");
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
    EXPECT_EQ(slot_state.script_slots[0].name, "_START");
    EXPECT_EQ(slot_state.script_slots[0].position, 0);
    EXPECT_EQ(shell.system_save_read, 1);
    EXPECT_TRUE(folder_exists("save"));
    EXPECT_EQ(shell.save_folder, shell.game_folder + "\\save");
    ASSERT_FALSE(shell.temp_folder.empty());
    EXPECT_EQ(shell.temp_folder.back(), '/');
    EXPECT_TRUE(folder_exists(shell.temp_folder));
    EXPECT_EQ(media_state.temp_folder, shell.temp_folder);  // media copies go there
    EXPECT_EQ(archive_state.sprite_rule_set, &rule_sets.sprite_rules);
    EXPECT_EQ(archive_state.background_rule_set, &rule_sets.background_rules);
    EXPECT_EQ(system_word(S_REFRESH_RATE), 60);

    const std::string temp = shell.temp_folder;
    exit_program();
    EXPECT_FALSE(kit_state.started);
    EXPECT_FALSE(folder_exists(temp));
}

TEST_F(StartUp, AGlyphSizeNoScreenCanUseBuildsTheAtlasOfTheLimit) {
    // 233 made start-up build a 1.1 GB atlas and cache file.
    std::string config_text = test::kSmallGameConfig;
    config_text.replace(config_text.find("= 24"), 4, "= 233");
    const std::string game = make_small_game(dir_, {{"_start", "!V1=7\n"}}, config_text);
    ASSERT_TRUE(set_current_folder(game));
    std::vector<std::string> reports;
    set_report_observer([&reports](int, std::string_view m) { reports.emplace_back(m); });
    ASSERT_EQ(enter_program(""), EntryResult::run);
    set_report_observer(nullptr);

    EXPECT_EQ(config.glyph_size, MAX_MESSAGE_GLYPH_SIZE);
    const int64_t cell = 2 * int64_t{MAX_MESSAGE_GLYPH_SIZE + 12} * (MAX_MESSAGE_GLYPH_SIZE + 20);
    EXPECT_EQ(font_setup.glyph_cell_bytes, cell);
    EXPECT_EQ(int64_t(glyph_atlas.atlas.size()), kGlyphAtlasCells * cell);
    finish_font_cache_write();  // written behind the first frames
    EXPECT_EQ(file_size(kFontCacheFile), kFontCacheHeaderBytes + kGlyphAtlasCells * cell);
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [](const std::string& r) { return r.find("size 233") != r.npos; }),
              1);
    exit_program();
    glyph_atlas.atlas.clear();
}

TEST_F(StartUp, TheFirstFrameRunsOnlyTheFirstLineWhenItHolds) {
    // Nothing left over from start-up may run the second line in the same step.
    for (const char* first : {"@SLEEP 1000", "@CLICK", "@GAME", "@END"}) {
        SCOPED_TRACE(first);
        TearDown();
        SetUp();
        enter_game({{"_start", std::string(first) + "\r\n!V1=1\r\n"}});
        ASSERT_EQ(enter_program(""), EntryResult::run);
        EXPECT_EQ(script_state.step_again, 0);
        run_frame_loop_pass();
        EXPECT_EQ(vars.v_vars[1], 0);
    }
}

TEST_F(StartUp, MissingConfigurationEndsSilentlyBeforeTheKit) {
    ASSERT_TRUE(set_current_folder(dir_.path()));
    EXPECT_EQ(enter_program(""), EntryResult::ended_early);
    EXPECT_FALSE(kit_state.started);
    EXPECT_FALSE(folder_exists("save"));
    EXPECT_EQ(process_state.lock_fd, -1);  // the instance lock was let go on the way out
}

TEST_F(StartUp, MissingFilesShowTheirMessageAndQuit) {
    struct Case {
        const char* what;
        test::ScriptSources scripts;
        const char* removed;  // archive deleted after the build, or nullptr
    } cases[] = {
        {"no _start", {{"other", "!V1=1\n"}}, nullptr},
        {"no script archive", {{"_start", "!V1=1\n"}}, "vk_scr.vsk"},
        {"no picture archive", {{"_start", "!V1=1\n"}}, "vk_gra.vsk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        enter_game(c.scripts);
        if (c.removed != nullptr) {
            ASSERT_TRUE(delete_file(c.removed));
        }
        ASSERT_EQ(enter_program(""), EntryResult::run);
        EXPECT_EQ(shell.quit_requested, 1);
        EXPECT_TRUE(message_shown());
        EXPECT_NE(frame_loop.game_mode, GAME_MODE_ADVENTURE);  // start-up stopped before it
        exit_program();
    }
}

TEST_F(StartUp, ShiftHeldLeavesFullScreenForTheNextStart) {
    for (int key : {kKeyLeftShift, kKeyRightShift}) {
        TearDown();
        SetUp();
        enter_game({{"_start", "!V1=1\n"}});
        config.settings_registry_section = "Spine Test";
        write_registry_int(open_registry_key("Software\\Spine Test"), "Spine Test", "CFG_SCR", 1);
        inject_key(key, true);
        ASSERT_EQ(enter_program(""), EntryResult::run);
        EXPECT_EQ(shell.quit_requested, 1);
        EXPECT_TRUE(message_shown());
        EXPECT_EQ(config.screen_mode, 0);
        EXPECT_EQ(stored_screen_mode(), 0);
        EXPECT_EQ(shell.system_save_read, 1);  // so the way out still writes it
        exit_program();
    }
}

TEST_F(StartUp, ADesktopTheGameFillsStartsMaximised) {
    enter_game({{"_start", "!V1=1\n"}});
    kit_state.headless_desktop_height = 480;  // the game's height; CFG_SCR says window
    ASSERT_EQ(enter_program(""), EntryResult::run);
    EXPECT_EQ(config.screen_mode, 2);
    exit_program();
}

TEST_F(StartUp, AWindowTooHighForTheWorkAreaIsShrunkUnderTheFreePolicy) {
    struct Case {
        const char* policy;  // configuration line
        int work_height;
        double rate;
    } cases[] = {
        {"", 500, 500.0 / 544},             // 480 rows + 64 do not fit
        {"", 544, 1.0},                     // they just fit
        {"", 0, 1.0},                       // an empty work area says nothing
        {"window_policy = 1\n", 500, 1.0},  // a fixed window is never shrunk
        {"window_policy = 2\n", 500, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.policy << c.work_height);
        TearDown();
        SetUp();
        const std::string game = make_small_game(dir_, {{"_start", "!V1=1\n"}},
                                                 std::string(test::kSmallGameConfig) + c.policy);
        ASSERT_TRUE(set_current_folder(game));
        kit_state.headless_work_height = c.work_height;
        ASSERT_EQ(enter_program(""), EntryResult::run);
        EXPECT_DOUBLE_EQ(screen_modes.window_rate, c.rate);
        EXPECT_DOUBLE_EQ(dxlib_get_window_extend_rate(), c.rate);
        exit_program();
    }
}

TEST_F(StartUp, AnExceptionReachingTheEntryIsShownAndEndsTheProgram) {
    // A character number that is no number ends start-up with a conversion error.
    enter_game({{"_start", "!V1=1\n"}, {"_system", "FLTXY,1\n"}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(win_main(""), 0);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown.rfind("Spine Test: ", 0), 0u) << shown;
    EXPECT_GT(shown.size(), std::string("Spine Test: \n").size()) << shown;
    EXPECT_TRUE(kit_state.started);        // the exit sequence was skipped
    EXPECT_NE(process_state.lock_fd, -1);  // and so was the lock's release
}

TEST_F(StartUp, LeavingFromFullScreenReturnsToItNextTime) {
    enter_game({{"_start", "!V1=1\n"}});
    ASSERT_EQ(enter_program(""), EntryResult::run);
    config.screen_mode = 1;
    exit_program();
    EXPECT_EQ(stored_screen_mode(), 1);
}

TEST_F(StartUp, SecondInstanceEndsAtOnceWithoutTouchingTheFirst) {
    enter_game({{"_start", "!V1=1\n"}});
    const std::string runtime = dir_.file("runtime");
    fs::create_directories(runtime);
    process_state.lock_path_override = runtime + "/vesk.lock";
    ASSERT_TRUE(acquire_single_instance());

    const std::string command = "XDG_RUNTIME_DIR='" + runtime + "' XDG_CONFIG_HOME='" +
                                dir_.file("config") + "' SDL_VIDEODRIVER=dummy '" +
                                VESK_BINARY_DIR + "/vesk'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_FALSE(folder_exists("save"));
    EXPECT_FALSE(fs::exists(dir_.file("config")));
}

TEST_F(StartUp, ExpandsTheRuleSetScripts) {
    enter_game({{"_start", "!V1=7\n"},
                {"_sprset", "#RULE_SPR2\n{\nBODY:1,B\nFACE:F,G\n}\n#END\n"},
                {"_bgset", "#RULE_BG2\n#room\nBG\n#END\n"}});
    ASSERT_EQ(enter_program(""), EntryResult::run);
    EXPECT_EQ(rule_sets.sprite_rules.text(), "#1F\r\nB\r\nG\r\n#END\r\n");
    EXPECT_EQ(rule_sets.background_rules.text(), "#ROOM\r\nBG\r\n#END\r\n");
    EXPECT_EQ(rule_sets.sprite_names.text(), "#1F\r\n");
    EXPECT_EQ(archive_image_exists("#ROOM"), 1);
    exit_program();
}

// Writes cut short leave TARGET.tmp-XXXXXX beside their targets; start-up removes the
// engine's own in the save folder, beside the registry and in the game folder, and nothing
// else. A spare left by a move is no temporary: it goes back into its slot.
TEST_F(StartUp, RemovesTheTemporariesOfCutShortWrites) {
    enter_game({{"_start", "!V1=1\n"}});
    fs::create_directories("save");
    const std::string registry_folder = dir_.path() + "/";
    const std::string gone[] = {
        "save/save03.sav.tmp-Ab12Cz",    "save/save00.sav.tmp-000000",
        "save/savenew19.tmp.tmp-qQ9zZ1", registry_folder + "registry.ini.tmp-x1Y2z3",
        "_FONTSET.VSK.tmp-AAAAAA",
    };
    const std::string kept[] = {
        "save/saveswap-1.tmp", "notes.txt.tmp-Ab12Cz", registry_folder + "other.ini.tmp-Ab12Cz",
        "save/save03.sav.tmp-Ab12",  // not of this form
    };
    const auto put = [](const std::string& path, const char* text) { std::ofstream(path) << text; };
    for (const std::string& name : gone)
        put(name, "half");
    for (const std::string& name : kept)
        put(name, "keep");
    put("save/saveswap04.tmp", "spare");

    testing::internal::CaptureStderr();
    ASSERT_EQ(enter_program(""), EntryResult::run);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const std::string& name : gone)
        EXPECT_FALSE(fs::exists(name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(name)) << name;
    std::string spare;
    EXPECT_TRUE(read_whole_file("save\\save04.sav", spare));
    EXPECT_EQ(spare, "spare");
    exit_program();
}

// Music, a voice and a movie that cannot be copied into a full temporary folder (a file-size
// limit here) stay silent, or the movie is skipped; a patch voice gives way to the game's own
// voice of that name when it has one. The story goes on past them and stderr hears of it once.
TEST_F(StartUp, MediaThatCannotBeCopiedOutStaySilentAndThePlayGoesOn) {
    const struct {
        const char* lines;
        const char* copy;
        bool own_voice = false;  // the game's voice folder holds V1 too
    } cases[] = {{"@MUSIC 1\n", "BGM01.ogg"},
                 {"@CV V1\n", "V1.ogg"},
                 {"@CV V1\n", "V1.ogg", true},
                 {"@ANIM OP01\n", "OP01.mpg"},
                 {"@MUSIC 1\n@CV V1\n@ANIM OP01\n", "BGM01.ogg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lines) + (c.own_voice ? " with the game's own V1" : ""));
        TearDown();
        SetUp();
        for (const char* folder : {"src/music", "src/append1", "src/movies", "src/voice"})
            fs::create_directories(dir_.file(folder));
        dir_.write("src/music/1.ogg", test::tone_ogg(500));
        dir_.write("src/append1/V1.ogg", test::tone_ogg(500));
        if (c.own_voice) dir_.write("src/voice/V1.ogg", test::tone_ogg(500));
        test::write_movie(dir_.file("src/movies/OP01.mpg"), 32, 32, false);
        enter_game({{"_start", std::string(c.lines) + "!V1=7\n@SLEEP 30000\n"}});
        ASSERT_EQ(enter_program(""), EntryResult::run);
        finish_font_cache_write();  // written behind the first frames: not under the limit
        testing::internal::CaptureStderr();
        {
            test::FileSizeLimit full_disk(1000);
            for (int i = 0; i < 10 && vars.v_vars[1] != 7; ++i)
                EXPECT_NO_THROW(run_frame_loop_pass());
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(vars.v_vars[1], 7);
        EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
        EXPECT_EQ(shell.quit_requested, 0);
        EXPECT_EQ(sound_channels.music, -1);
        EXPECT_EQ(sound_channels.voice >= 0, c.own_voice);
        EXPECT_EQ(renderer.movie_graph, -1);
        EXPECT_EQ(transitions.effect_running, 0);
        // The folder's own lock, and no cut copy.
        EXPECT_EQ(list_folder(shell.temp_folder), std::vector<std::string>{"owner.lock"});
        EXPECT_EQ(said.find("vesk: cannot write "), 0u) << said;
        EXPECT_NE(said.find(c.copy), std::string::npos) << said;
        EXPECT_EQ(said.find("vesk:", 1), std::string::npos) << said;
        exit_program();
    }
}

// Environment variables set (or, given no value, removed) for a scope.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            if (value != nullptr)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, old] : saved_) {
            if (old)
                ::setenv(name, old->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

  private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The audio device pulls the mix on SDL's thread from the mixer's state, which the program's
// end frees: every way out stops the device first, so once the game is over no mix is pulled
// again. Windowed runs on SDL's dummy drivers with music (Ogg or streamed WADY), a loop
// sound, an effect and a voice playing when the way out is taken.
TEST_F(StartUp, NoWayOutLeavesTheAudioDeviceMixing) {
    enum class Way { quit, window_closed, terminated, hung_up, fatal_error };
    struct Case {
        const char* what;
        Way way;
        bool wady;
    } cases[] = {
        // The title's end, the exit panel and the window menu all ask the loop to end.
        {"quit asked, Ogg music", Way::quit, false},
        {"quit asked, streamed WADY music", Way::quit, true},
        {"window closed", Way::window_closed, false},
        {"SIGTERM", Way::terminated, true},
        {"SIGHUP: the terminal that started the game closed", Way::hung_up, false},
        {"an exception at start-up", Way::fatal_error, false},
    };
    // No X11 message box may wait for a click in the exception's case.
    const ScopedEnvironment drivers{{"SDL_VIDEODRIVER", "dummy"},
                                    {"SDL_AUDIODRIVER", "dummy"},
                                    {"DISPLAY", nullptr},
                                    {"WAYLAND_DISPLAY", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        reset_sound_mixer();
        dxlib_set_headless(false);
        // One kind of music; the atlas's cache file stays for the next case.
        for (const char* gone : {"src", "game/vk_ogm.vsk", "game/vk_bgm.vsk"})
            fs::remove_all(dir_.file(gone));
        fs::create_directories(dir_.file("src/se"));
        fs::create_directories(dir_.file("src/voice"));
        fs::create_directories(dir_.file(c.wady ? "src/wady" : "src/music"));
        if (c.wady)
            fs::copy_file(test::source_dir() + "/demo/wady/1.wady", dir_.file("src/wady/1.wady"),
                          fs::copy_options::overwrite_existing);
        else
            dir_.write("src/music/1.ogg", test::tone_ogg(5000));
        for (const char* sound : {"src/se/HIT.ogg", "src/se/LOOP.ogg", "src/voice/V1.ogg"})
            dir_.write(sound, test::tone_ogg(5000));
        const std::string config_text = std::string(test::kSmallGameConfig) +
                                        "default_master_volume = 255\n"
                                        "default_music_volume = 255\n"
                                        "default_voice_volume = 255\n"
                                        "default_se_volume = 255\n"
                                        "default_loop_se_volume = 255\n";
        const test::ScriptSources scripts =
            c.way == Way::fatal_error
                ? test::ScriptSources{{"_start", "!V1=1\n"}, {"_system", "FLTXY,1\n"}}
                : test::ScriptSources{{"_start",
                                       "@MUSIC 1\n@SELOOP LOOP,1\n@SE HIT\n@CV V1\n"
                                       "@JMP NOWHERE\n@CLICK\n"}};
        ASSERT_TRUE(set_current_folder(make_small_game(dir_, scripts, config_text)));

        bool taken = false, all_playing = false;
        std::string temp_folder;
        std::string system_save;
        set_report_observer([&](int, std::string_view message) {
            if (message.find("NOWHERE") == message.npos || taken) return;
            taken = true;
            // What the exit must leave: the system save written again, no temporary folder.
            temp_folder = process_state.temp_os_path;
            system_save = to_os_path(path_in_folder(shell.save_folder, "save00.sav"));
            fs::remove(system_save);
            // The device has mixed what plays.
            const uint64_t seen = sound_output_mixes();
            for (int i = 0; i < 200 && sound_output_mixes() < seen + 2; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const auto playing = [](int handle) { return dxlib_check_sound_playing(handle) == 1; };
            const bool music = c.wady ? stream_buffer_playing(wady_stream.buffer) == 1
                                      : playing(sound_channels.music);
            const bool loop = std::any_of(
                std::begin(sound_channels.loop_slots), std::end(sound_channels.loop_slots),
                [&](const LoopSoundSlot& slot) { return playing(slot.handle); });
            all_playing = music && loop && playing(sound_channels.sound_effect) &&
                          playing(sound_channels.voice);
            if (c.way == Way::quit) shell.quit_requested = 1;
            if (c.way == Way::window_closed) kit_state.closed = true;
            if (c.way == Way::terminated) std::raise(SIGTERM);  // SDL makes it a quit event
            if (c.way == Way::hung_up) std::raise(SIGHUP);
        });
        EXPECT_EQ(win_main(""), 0);
        set_report_observer(nullptr);
        const uint64_t at_end = sound_output_mixes();
        if (at_end == 0) GTEST_SKIP() << "no SDL audio here";
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(sound_output_mixes(), at_end);
        if (c.way != Way::fatal_error) {
            EXPECT_TRUE(taken && all_playing);
            EXPECT_FALSE(kit_state.started);  // through the exit sequence
            EXPECT_TRUE(fs::exists(system_save));
            EXPECT_FALSE(temp_folder.empty());
            EXPECT_FALSE(fs::exists(temp_folder));
        }
        reset_sound_mixer();
    }
}

}  // namespace
}  // namespace vesk
