#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "ogg_fixture.h"
#include "platform/files.h"
#include "platform/png_image.h"
#include "platform/soft_image.h"
#include "shell/game_fixture.h"
#include "test_support.h"

namespace vesk {
namespace {

using test::quoted;
using test::read_text;
using test::replay;
using test::TempDir;

TEST(Replay, RunsASmallGameAndDumpsItsVariables) {
    TempDir dir;
    const std::string game = test::make_small_game(
        dir, {{"_start", "!V12=5\n!F3=1\n!E10=1\n!D0=7\n!G58=90\n@SLEEP 100\n!V13=V12+1\n"}});
    dir.write("input.txt", std::string("# clicks go nowhere yet\n2 click 10 20\n3 key 0x1C\n"));

    // Three frames: the wait has not ended yet.
    ASSERT_EQ(replay("--frames 3 --vars '" + dir.file("early.txt") + "' '" + game + "'"), 0);
    const std::string early = read_text(dir.file("early.txt"));
    EXPECT_NE(early.find("V12=5\n"), std::string::npos) << early;
    EXPECT_EQ(early.find("V13="), std::string::npos) << early;
    EXPECT_NE(early.find("game_mode=1\nwait_state=0\n"), std::string::npos) << early;

    ASSERT_EQ(
        replay("--frames 20 --seed 7 --input '" + dir.file("input.txt") + "' --shot 4:'" +
               dir.file("shot.png") + "' --vars '" + dir.file("late.txt") + "' '" + game + "'"),
        0);
    const std::string late = read_text(dir.file("late.txt"));
    for (const char* line : {"V12=5\n", "V13=6\n", "F3=1\n", "E10=1\n", "D0=7\n", "G58=90\n"})
        EXPECT_NE(late.find(line), std::string::npos) << line << late;
    // Past its last line the story stops.
    EXPECT_NE(late.find("game_mode=0\nwait_state=0\n"), std::string::npos) << late;
    std::string png;
    ASSERT_TRUE(read_whole_file(dir.file("shot.png"), png));
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

// Each refusal says what is wrong: an input script that cannot be read by its path and the
// system's reason.
TEST(Replay, RefusesBadCommandLinesAndUnreachedShots) {
    TempDir dir;
    const std::string game = test::make_small_game(dir, {{"_start", "@SLEEP 1000\n"}});
    dir.write("bad.txt", std::string("5 jump 1 2\n"));
    const struct {
        std::string arguments;
        int status;
        std::string said;  // a line of stderr
    } cases[] = {
        {"--frames", 2, "vesk-replay: --frames needs a count\n"},
        {"--bogus " + quoted(game), 2, "vesk-replay: unknown option\n"},
        {"--input " + quoted(dir.file("bad.txt")) + " " + quoted(game), 2,
         "vesk-replay: line 1: unknown event 'jump'\n"},
        {"--input " + quoted(dir.file("missing.txt")) + " " + quoted(game), 2,
         "vesk-replay: cannot read the input script " + dir.file("missing.txt") +
             ": No such file or directory\n"},
        {"--input " + quoted(dir.path()) + " " + quoted(game), 2,
         "vesk-replay: cannot read the input script " + dir.path() + ": Is a directory\n"},
        {"--frames 2 --shot 9:" + quoted(dir.file("never.png")) + " " + quoted(game), 1,
         "vesk-replay: frame 9 was not reached for " + dir.file("never.png") + "\n"},
        // A folder that is no game ends silently, as the engine does.
        {"--frames 2 " + quoted(dir.path()), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(replay(c.arguments + " 2>" + quoted(dir.file("err.txt"))), c.status);
        const std::string said = read_text(dir.file("err.txt"));
        if (c.said.empty()) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        }
    }
}

// A walkthrough without counted frames: each until-click holds the click after it back until
// the game waits, however long the waits, the typing and the transitions before it take.
TEST(Replay, UntilClickWaitsForTheGameToWait) {
    TempDir dir;
    const std::string config =
        std::string(test::kSmallGameConfig) + "choice_center_y = 200\nchoice_gap = 20\n";
    // Shift-JIS: あい, あ, い, いあ.
    const std::string game = test::make_small_game(
        dir,
        {{"_start",
          "@SLEEP 700\n\x82\xa0\x82\xa2\n!V1=1\n@BG S888,1000\n@SELECT\n{\n<\x82\xa0\n"
          "!V10=1\n<\x82\xa2\n!V10=2\n}\n@SLEEP 300\n\x82\xa2\x82\xa0\n!V2=1\n"}},
        config);
    // The second plate stands at y 200-239; the click at 10, 10 misses the plates, and the
    // list still waits on the frame its button goes up.
    dir.write("input.txt", std::string("0 until-click\n0 click 320 400\n0 until-click\n"
                                       "0 click 10 10\n0 until-click\n0 click 320 220\n"
                                       "0 until-click\n0 click 320 400\n"));
    ASSERT_EQ(replay("--frames 400 --input " + quoted(dir.file("input.txt")) + " --vars " +
                     quoted(dir.file("vars.txt")) + " " + quoted(game)),
              0);
    const std::string vars = read_text(dir.file("vars.txt"));
    for (const char* line : {"V1=1\n", "V10=2\n", "V2=1\n", "game_mode=0\n"})
        EXPECT_NE(vars.find(line), std::string::npos) << line << vars;

    // A game that never waits fails the run when the frames run out, naming the line.
    dir.write("late.txt",
              std::string("# the first wait ends\n# after the last frame\n2 until-click\n"));
    ASSERT_EQ(replay("--frames 20 --input " + quoted(dir.file("late.txt")) + " " + quoted(game) +
                     " 2> " + quoted(dir.file("err.txt"))),
              1);
    const std::string err = read_text(dir.file("err.txt"));
    EXPECT_NE(err.find("input line 3: until-click"), std::string::npos) << err;
}

// A shot's pixel as 0xRRGGBB.
uint32_t shot_pixel(const std::string& path, int x, int y) {
    const test::Picture picture = test::load_picture(path);
    EXPECT_GT(picture.width, x) << path;
    return picture.width > x ? picture.rgb(x, y) : 0;
}

// A shot line counts its frame from the last until-click, as the input's other lines do, so
// a walkthrough pictures each wait however long the way to it took; its path is taken from
// the folder the run starts in. One the run never comes to, or that cannot be written, fails
// the run as --shot's do.
TEST(Replay, InputShotsPictureTheFramesAfterAWait) {
    TempDir dir(true);
    // Black for some 44 frames, then red with a line to click, then green.
    const std::string game = test::make_small_game(
        dir, {{"_start", "@SLEEP 700\n@BG S800\n\x82\xa0\x82\xa2\n@BG S080\n@SLEEP 1000\n"}});
    dir.write("input.txt", std::string("0 until-click\n0 shot wait.png\n1 click 320 400\n"
                                       "30 shot after.png\n"));
    ASSERT_EQ(replay("--frames 200 --input input.txt game"), 0);
    EXPECT_EQ(shot_pixel(dir.file("wait.png"), 4, 4), 0x800000u);
    EXPECT_EQ(shot_pixel(dir.file("after.png"), 4, 4), 0x008000u);
    EXPECT_FALSE(std::filesystem::exists(game + "/wait.png"));

    const struct {
        const char* input;
        std::string said;
    } failures[] = {
        {"0 until-click\n0 shot none/w.png\n",
         "vesk-replay: cannot write " + dir.file("none/w.png") + ": No such file or directory\n"},
        {"0 until-click\n0 click 320 400\n500 shot late.png\n",
         "vesk-replay: input line 3: shot: the run ended before its frame; " +
             dir.file("late.png") + " was not written\n"},
        // Held behind an until-click that still waits at the end.
        {"0 until-click\n0 click 320 400\n0 until-click\n0 shot never.png\n",
         "vesk-replay: input line 4: shot: the run ended before its frame; " +
             dir.file("never.png") + " was not written\n"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.input);
        dir.write("input.txt", std::string(f.input));
        EXPECT_EQ(replay("--frames 200 --input input.txt game 2>err.txt"), 1);
        const std::string said = read_text(dir.file("err.txt"));
        EXPECT_NE(said.find(f.said), std::string::npos) << said;
    }
    for (const char* name : {"late.png", "never.png"})
        EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
}

TEST(Replay, CountAllFramesShotsLandInsideAnObjectFade) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("src/pictures"));
    const int box = dxlib_make_soft_image(16, 16);
    dxlib_fill_soft_image(box, 255, 0, 0, 255);
    ASSERT_EQ(save_soft_image_png(dir.file("src/pictures/BOX.png"), box), 0);
    dxlib_delete_soft_image(box);
    // The fade runs 20 steps of its own inside the first frame of the main loop.
    const std::string game = test::make_small_game(
        dir, {{"_start", "@BG S000,4\n@OBJ_SET 1,BOX,0,0,0\n@OBJ_IN 1,320,0,0,0\n@SLEEP 1000\n"}});
    const struct {
        const char* option;
        int frame;
        uint32_t red;  // of the box
        int passes;    // of the main loop in the 30 frames
    } cases[] = {
        {"", 2, 0xFF0000, 30},
        // Frame 0 is the main loop's first pass; the 20 steps are frames 1-20.
        {"--count-all-frames", 5, 0x3F0000, 10},  // 5 x 255 / 20 on black
        {"--count-all-frames", 20, 0xFF0000, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + std::to_string(c.frame));
        const std::string shot = dir.file("shot.png");
        const std::string times = dir.file("times.txt");
        ASSERT_EQ(replay(std::string(c.option) + " --frames 30 --shot " + std::to_string(c.frame) +
                         ":'" + shot + "' --frame-times '" + times + "' '" + game + "'"),
                  0);
        EXPECT_EQ(shot_pixel(shot, 8, 8), c.red);
        EXPECT_EQ(shot_pixel(shot, 40, 40), 0u);
        // A line for each pass, numbered by the frame it began with: counting all frames,
        // the second pass holds the fade and its own flip, frames 1-21.
        std::istringstream lines(read_text(times));
        std::vector<long> numbers;
        long number = 0;
        double ms = -1;
        while (lines >> number >> ms) {
            EXPECT_GE(ms, 0.0);
            numbers.push_back(number);
        }
        EXPECT_TRUE(lines.eof()) << read_text(times);
        ASSERT_EQ(numbers.size(), static_cast<size_t>(c.passes)) << read_text(times);
        EXPECT_EQ(numbers[0], 0);
        EXPECT_EQ(numbers[1], 1);
        EXPECT_EQ(numbers[2], c.passes == 30 ? 2 : 22);
        EXPECT_EQ(numbers.back(), 29);
    }
}

// A click on a frame of a scroll ends it there: the background shows the end view at once.
TEST(Replay, CountAllFramesInputReachesAScroll) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("src/pictures"));
    const int tall = dxlib_make_soft_image(64, 200);  // blue top half, red bottom half
    uint8_t* p = dxlib_get_soft_image_pixels(tall);
    for (int i = 0; i < 64 * 200; ++i) {
        const bool top = i < 64 * 100;
        const uint8_t bgra[4] = {uint8_t(top ? 255 : 0), 0, uint8_t(top ? 0 : 255), 255};
        std::memcpy(p + i * 4, bgra, 4);
    }
    ASSERT_EQ(save_soft_image_png(dir.file("src/pictures/TALL.png"), tall), 0);
    dxlib_delete_soft_image(tall);
    const std::string config = std::string(test::kSmallGameConfig) +
                               "screen_size_selector = 255\ngame_width = 64\ngame_height = 48\n";
    // From the bottom up a pixel a frame: the red half fills the screen for 52 frames.
    const std::string game =
        test::make_small_game(dir, {{"_start", "@SCROLL TALL,0,0\n@SLEEP 1000\n"}}, config);
    dir.write("none.txt", std::string());
    dir.write("click.txt", std::string("10 click 5 5\n"));
    const struct {
        const char* input;
        uint32_t shown;
    } cases[] = {{"none.txt", 0xFF0000}, {"click.txt", 0x0000FF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string shot = dir.file("shot.png");
        ASSERT_EQ(replay("--count-all-frames --frames 20 --input '" + dir.file(c.input) +
                         "' --shot 15:'" + shot + "' '" + game + "'"),
                  0);
        EXPECT_EQ(shot_pixel(shot, 8, 8), c.shown);
    }
}

// Relative paths are the current folder's, as the input script's already were; a failure
// names the full path.
TEST(Replay, RelativePathsAreTakenFromTheCurrentFolder) {
    TempDir dir(true);
    const std::string game = test::make_small_game(dir, {{"_start", "!V1=3\n@SLEEP 1000\n"}});
    const std::string here = std::filesystem::current_path().string();
    const std::string arguments = "--frames 3 --shot 1:shots/t.png --vars vars.txt game";
    EXPECT_EQ(replay(arguments + " 2>errors.txt"), 1);  // there is no shots folder yet
    const std::string errors = read_text(dir.file("errors.txt"));
    EXPECT_NE(errors.find("cannot write " + here + "/shots/t.png"), std::string::npos) << errors;

    std::filesystem::create_directories(dir.file("shots"));
    ASSERT_EQ(replay(arguments), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("shots/t.png")));
    EXPECT_NE(read_text(dir.file("vars.txt")).find("V1=3\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(game + "/vars.txt"));
}

// The start-up message box (here the notice of a Shift key held at start) waits for its key
// on the input's frames: a key or click that is down when it appears does not close it.
TEST(Replay, MessageBoxWaitsForAKeyFromTheInput) {
    TempDir dir;
    const std::string game = test::make_small_game(dir, {{"_start", "@SLEEP 30000\n"}});
    struct Case {
        const char* input;
        int frames;
        int shot;
        int status;  // 1 when the shot's frame is past the end of the run
    };
    const Case cases[] = {
        // Shift released at 6 (the click at 4 comes while it is held), Enter at 9 closes it.
        {"0 key 0x2A\n4 click 10 10\n6 keyup 0x2A\n9 key 0x1C\n", 100, 9, 0},
        {"0 key 0x2A\n4 click 10 10\n6 keyup 0x2A\n9 key 0x1C\n", 100, 10, 1},
        // A click closes it as well; with no key at all it waits out the run.
        {"0 key 0x2A\n1 keyup 0x2A\n3 click 5 5\n", 100, 4, 1},
        {"0 key 0x2A\n", 40, 39, 0},
    };
    for (const Case& c : cases) {
        dir.write("input.txt", std::string(c.input));
        const std::string shot = dir.file("box.png");
        std::filesystem::remove(shot);
        EXPECT_EQ(replay("--frames " + std::to_string(c.frames) + " --input " +
                         quoted(dir.file("input.txt")) + " --shot " + std::to_string(c.shot) + ":" +
                         quoted(shot) + " " + quoted(game)),
                  c.status)
            << c.input << c.shot;
        if (c.status != 0) continue;
        // The grey box in the middle of a black screen.
        const test::Picture box = test::load_picture(shot);
        ASSERT_EQ(box.width, 640);
        EXPECT_EQ(box.rgb(320, 300), 0x808080u);
        EXPECT_EQ(box.rgb(20, 20), 0u);
    }
}

// --wav writes what was heard: the music while it plays, silence after MUSIC 0, as long as
// the run's clock went.
TEST(Replay, WavHoldsWhatTheMixerPlayed) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("src/music"));
    dir.write("src/music/1.ogg", test::tone_ogg(2000));
    const std::string game =
        test::make_small_game(dir, {{"_start", "@MUSIC 1\n@SLEEP 1000\n@MUSIC 0\n@SLEEP 30000\n"}},
                              std::string(test::kSmallGameConfig) +
                                  "default_master_volume = 255\ndefault_music_volume = 255\n");
    // Relative to the folder the tool starts in, not the game's.
    ASSERT_EQ(std::system(("cd " + quoted(dir.path()) + " && '" + VESK_BINARY_DIR +
                           "/vesk-replay' --frames 120 --wav sound.wav game")
                              .c_str()),
              0);
    test::Wav wav;
    ASSERT_TRUE(test::read_wav(dir.file("sound.wav"), wav));
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.channels, 2);
    // 120 frames of 16 ms, and the pauses of the volume steps at the start.
    EXPECT_GE(wav.seconds(), 1.92);
    EXPECT_LT(wav.seconds(), 2.4);
    EXPECT_GT(wav.rms(0.4, 0.9), 5000) << "the tone at half scale";
    EXPECT_EQ(wav.rms(1.6, wav.seconds()), 0) << "silence after MUSIC 0";
}

// With --registry the settings a run writes (here the screen mode, W maximises) are kept for
// the next run; without it each run starts from nothing.
TEST(Replay, RegistryFileCarriesSettingsToTheNextRun) {
    TempDir dir;
    const std::string game = test::make_small_game(dir, {{"_start", "@SLEEP 30000\n"}});
    dir.write("input.txt", std::string("2 key 0x11\n"));
    const std::string registry = " --registry " + quoted(dir.file("settings/registry.ini"));
    std::filesystem::create_directories(dir.file("settings"));
    ASSERT_EQ(replay("--frames 5 --input " + quoted(dir.file("input.txt")) + registry + " " +
                     quoted(game)),
              0);
    const std::string ini = read_text(dir.file("settings/registry.ini"));
    EXPECT_NE(ini.find("CFG_SCR=2"), std::string::npos) << ini;

    // The next run starts maximised: the back buffer is the display's size.
    ASSERT_EQ(replay("--frames 2 --shot 1:" + quoted(dir.file("kept.png")) + registry + " " +
                     quoted(game)),
              0);
    EXPECT_GT(test::load_picture(dir.file("kept.png")).width, 640);
    ASSERT_EQ(replay("--frames 2 --shot 1:" + quoted(dir.file("private.png")) + " " + quoted(game)),
              0);
    EXPECT_EQ(test::load_picture(dir.file("private.png")).width, 640);
}

// --saves keeps the slot files in another folder (made when missing), where the next run
// finds them: a quick save (S) in one run is quick-loaded (L) by the next, with its music.
TEST(Replay, SavesGoToTheGivenFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("src/music"));
    dir.write("src/music/1.ogg", test::tone_ogg(500));
    // A click cuts the wait and the story goes one step on.
    const std::string game = test::make_small_game(
        dir, {{"_start", "!S1=1\n!V5=1\n@SLEEP 30000\n@MUSIC 1\n!V5=2\n@SLEEP 30000\n"}},
        std::string(test::kSmallGameConfig) +
            "save_columns = 2\nsave_rows = 2\nsave_pages = 3\nquick_save_page = 2\n"
            "save_thumbnail_width = 32\nsave_thumbnail_height = 24\n"
            "default_master_volume = 255\ndefault_music_volume = 255\n");
    const std::string saves = dir.file("elsewhere/saves");
    std::filesystem::create_directories(dir.file("elsewhere"));
    dir.write("save.txt", std::string("3 click 100 100\n6 key 0x1F\n"));
    dir.write("load.txt", std::string("3 key 0x26\n"));
    const auto run = [&](const std::string& input, const std::string& extra) {
        EXPECT_EQ(replay("--frames 20 --input " + quoted(dir.file(input)) + " --vars " +
                         quoted(dir.file("vars.txt")) + extra + " " + quoted(game)),
                  0);
        return read_text(dir.file("vars.txt"));
    };
    EXPECT_NE(run("save.txt", " --saves " + quoted(saves)).find("V5=2\n"), std::string::npos);
    // The quick-save page's first slot is slot 5.
    EXPECT_TRUE(file_exists(saves + "/save05.sav"));
    EXPECT_TRUE(file_exists(saves + "/save00.sav"));
    EXPECT_FALSE(file_exists(game + "/save/save05.sav"));

    const std::string loaded = run("load.txt", " --saves " + quoted(saves));
    EXPECT_NE(loaded.find("V5=2\n"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("S808=1\n"), std::string::npos) << loaded;
    // The game's own save folder has no quick save to load.
    EXPECT_NE(run("load.txt", "").find("V5=1\n"), std::string::npos);
}

}  // namespace
}  // namespace vesk
