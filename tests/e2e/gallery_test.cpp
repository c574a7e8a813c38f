// The gallery's character viewer opened by a game's script and run by vesk-replay.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_support.h"
#include "shell/game_fixture.h"
#include "test_support.h"

namespace vesk {
namespace {

using test::solid_png;
using test::TempDir;

// Three positions: the middle one starts on the first character, the outer ones on nobody.
// The selector rows stand below the game area, so the shot holds no text.
TEST(GalleryReplay, ThreePositionViewerStartsWithOneCharacterInTheMiddle) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("src/pictures"));
    solid_png(dir, "ROOM", 96, 48, 0x304060);
    solid_png(dir, "ANN", 16, 32, 0xE0A040);
    solid_png(dir, "BOB", 16, 24, 0x40C040);
    const std::string config = std::string(test::kSmallGameConfig) +
                               "screen_size_selector = 255\ngame_width = 96\ngame_height = 48\n"
                               "sprite_x_mode = 1\nsprite_x_percent[3] = 10\n"
                               "sprite_x_percent[4] = 50\nsprite_x_percent[5] = 90\n";
    const std::string game = test::make_small_game(
        dir,
        {{"_start", "@VIEWER 1\n"},
         {"_sprset", "#RULE_SPR2\n#ANN_U1\nANN\n#BOB_S1\nBOB\n#END\n"},
         {"_VIEW",
          "#RULE_VIEWER\n:VIEW_0\n{\n}\n:VIEW_1\n{\nTYPE:4\nAXIS_BTN:0,10,20,1000,10,10\n"
          "CHARA:ann,#ANN_,bob,#BOB_\nGRA:room,ROOM\nSEL_Y:1000,40\nSEL_X:0,10,20,10\nSET:2\n}\n"
          "{\nBODY:uniform,U\nFACE:smile,1\n}\n{\nBODY:suit,S\nFACE:calm,1\n}\n"}},
        config);
    ASSERT_EQ(test::run_tool("vesk-replay", "--frames 40 --shot 39:'" + dir.file("start.png") +
                                                "' '" + game + "'"),
              0);
    test::expect_shot(dir.file("start.png"), "character_viewer_start", {}, 1);
}

}  // namespace
}  // namespace vesk
