// What the game maker's warnings of missing names say the player meets, played headless:
// each warned line is run by the engine and its screen, sound and variables read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "platform/files.h"
#include "platform/png_image.h"
#include "platform/soft_image.h"
#include "shell/game_fixture.h"
#include "test_support.h"

namespace vesk {
namespace {

using test::quoted;

// A picture of one colour (0xAARRGGBB).
void write_picture(const std::string& path, int width, int height, uint32_t colour) {
    const int image = dxlib_make_soft_image(width, height);
    uint8_t* p = dxlib_get_soft_image_pixels(image);
    for (int i = 0; i < width * height; ++i)
        std::memcpy(p + i * 4, &colour, 4);
    ASSERT_EQ(save_soft_image_png(path, image), 0);
    dxlib_delete_soft_image(image);
}

TEST(MissingNamesReplay, ThePlayerMeetsWhatTheWarningSays) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("src/pictures"));
    std::filesystem::create_directories(dir.file("src/voice"));
    std::filesystem::create_directories(dir.file("src/scripts"));
    write_picture(dir.file("src/pictures/BG1.png"), 64, 48, 0xFF2060A0u);
    write_picture(dir.file("src/pictures/OBJ.png"), 8, 8, 0xFF40FF40u);
    ASSERT_TRUE(
        copy_file(test::source_dir() + "/demo/voice/AK_001.ogg", dir.file("src/voice/AK_001.ogg")));
    // Each line with a missing name is followed by a statement that shows whether the script
    // went on there.
    const std::string start =
        "@CV AK_999\n"                // 1: silence
        "@SLEEP 1000\n"               // 2
        "@CV AK_001\n"                // 3: a voice to tell silence from sound
        "@SLEEP 1000\n"               // 4
        "@BG BG1,4\n"                 // 5
        "@OBJ_SET 0,OBJ,0,0,0\n"      // 6
        "@OBJ_SET 1,OBJ_X,32,24,0\n"  // 7: nothing drawn
        "!V6=1\n"                     // 8: a wait right after OBJ_SET would be passed over
        "@SLEEP 1000\n"               // 9: the first shot
        "@BG BG_X,4\n"                // 10: no background drawn
        "@SLEEP 1000\n"               // 11: the second shot
        "@ANIM BEEM\n"                // 12: on at the next line
        "!V5=1\n"                     // 13
        "@GO NOWHERE\n"               // 14: on at the next line
        "!V1=1\n"                     // 15
        "@CALL OTHR\n"                // 16: on at the next line
        "!V2=1\n"                     // 17
        "@JMP OTHER:NOWHERE\n"        // 18: OTHER from its first line
        "!V9=1\n";
    dir.write("src/config.txt", std::string(test::kSmallGameConfig) +
                                    "screen_size_selector = 255\ngame_width = 64\n"
                                    "game_height = 48\ndefault_master_volume = 255\n"
                                    "default_voice_volume = 255\n");
    dir.write("src/scripts/_DEF.S", std::string("; no macros\n"));
    dir.write("src/scripts/_start.S", start);
    dir.write("src/scripts/OTHER.S", std::string("!V3=1\n:THERE\n!V4=1\n"));
    const std::string game = dir.file("game");
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    ASSERT_TRUE(make_game_folder(dir.file("src"), game, errors, &warnings));
    const char* const warned[] = {
        "_START.S:1: no voice AK_999 in voice/ or a patch folder: no voice is heard",
        "_START.S:7: no picture OBJ_X in pictures/, jpeg/ or a patch folder: the object is not "
        "drawn",
        "_START.S:10: no picture BG_X in pictures/, jpeg/ or a patch folder: no background is "
        "drawn",
        "_START.S:12: no movie BEEM in movies/: no movie plays (the voice and sound effect "
        "stop) and the script goes on at its next line",
        "_START.S:14: GO NOWHERE: no label NOWHERE in this script: the script goes on at its "
        "next line",
        "_START.S:16: CALL OTHR: no script OTHR in scripts/ or a patch folder: nothing happens, "
        "the script goes on at its next line",
        "_START.S:18: JMP OTHER:NOWHERE: script OTHER has no label NOWHERE: OTHER runs from its "
        "first line",
    };
    for (const char* w : warned)
        EXPECT_NE(std::find(warnings.begin(), warnings.end(), w), warnings.end()) << w;

    ASSERT_EQ(test::replay("--frames 300 --shot 160:" + quoted(dir.file("objects.png")) +
                           " --shot 230:" + quoted(dir.file("no_bg.png")) + " --wav " +
                           quoted(dir.file("run.wav")) + " --vars " + quoted(dir.file("vars.txt")) +
                           " " + quoted(game)),
              0);
    test::Wav wav;
    ASSERT_TRUE(test::read_wav(dir.file("run.wav"), wav));
    EXPECT_EQ(wav.rms(0, 1.1), 0) << "the missing voice is silent";
    EXPECT_GT(wav.rms(1.3, 1.8), 100) << "the voice after it is heard";

    // Object 0 stands at 0,0 on the background; object 1 draws nothing at 32,24.
    const test::Picture objects = test::load_picture(dir.file("objects.png"));
    ASSERT_EQ(objects.width, 64);
    EXPECT_EQ(objects.rgb(0, 0), 0x40FF40u);
    EXPECT_EQ(objects.rgb(40, 30), 0x2060A0u);
    const test::Picture no_bg = test::load_picture(dir.file("no_bg.png"));
    ASSERT_EQ(no_bg.width, 64);
    EXPECT_EQ(no_bg.rgb(32, 40), 0x000000u) << "no background: the screen is black";
    EXPECT_EQ(no_bg.rgb(0, 0), 0x40FF40u) << "the object stays";

    const std::string vars = test::read_text(dir.file("vars.txt"));
    for (const char* v : {"V1=1\n", "V2=1\n", "V3=1\n", "V4=1\n", "V5=1\n"})
        EXPECT_NE(vars.find(v), std::string::npos) << v << vars;
    EXPECT_EQ(vars.find("V9="), std::string::npos) << vars;
}

}  // namespace
}  // namespace vesk
