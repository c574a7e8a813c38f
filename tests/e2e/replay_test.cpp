#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/png_image.h"
#include "platform/soft_image.h"
#include "shell/game_fixture.h"
#include "test_support.h"

namespace vesk {
namespace {

using test::TempDir;

int replay(const std::string& arguments) {
    return test::run_tool("vesk-replay", arguments);
}

std::string read_text(const std::string& path) {
    std::string text;
    EXPECT_TRUE(read_whole_file(path, text)) << path;
    return text;
}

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

TEST(Replay, RefusesBadCommandLinesAndUnreachedShots) {
    TempDir dir;
    const std::string game = test::make_small_game(dir, {{"_start", "@SLEEP 1000\n"}});
    dir.write("bad.txt", std::string("5 jump 1 2\n"));
    EXPECT_EQ(replay("--frames"), 2);
    EXPECT_EQ(replay("--bogus '" + game + "'"), 2);
    EXPECT_EQ(replay("--input '" + dir.file("bad.txt") + "' '" + game + "'"), 2);
    EXPECT_EQ(replay("--frames 2 --shot 9:'" + dir.file("never.png") + "' '" + game + "'"), 1);
    // A folder that is no game ends silently, as the engine does.
    EXPECT_EQ(replay("--frames 2 '" + dir.path() + "'"), 0);
}

// A shot's pixel as 0xRRGGBB.
uint32_t shot_pixel(const std::string& path, int x, int y) {
    const int image = load_png_soft_image(path);
    EXPECT_NE(image, -1) << path;
    if (image == -1) return 0;
    int w = 0, h = 0;
    dxlib_get_soft_image_size(image, &w, &h);
    const uint8_t* p = dxlib_get_soft_image_pixels(image) + (static_cast<size_t>(y) * w + x) * 4;
    const uint32_t rgb = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    dxlib_delete_soft_image(image);
    return rgb;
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
    } cases[] = {
        {"", 2, 0xFF0000},
        // Frame 0 is the main loop's first pass; the 20 steps are frames 1-20.
        {"--count-all-frames", 5, 0x3F0000},  // 5 x 255 / 20 on black
        {"--count-all-frames", 20, 0xFF0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + std::to_string(c.frame));
        const std::string shot = dir.file("shot.png");
        ASSERT_EQ(replay(std::string(c.option) + " --frames 30 --shot " + std::to_string(c.frame) +
                         ":'" + shot + "' '" + game + "'"),
                  0);
        EXPECT_EQ(shot_pixel(shot, 8, 8), c.red);
        EXPECT_EQ(shot_pixel(shot, 40, 40), 0u);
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

}  // namespace
}  // namespace vesk
