// Background definitions composed in memory by the build tool.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/png_image.h"
#include "platform/soft_image.h"
#include "scene/rule_sets.h"
#include "script/variables.h"
#include "shell/diagnostics.h"
#include "shell/frame_state.h"
#include "shell/game_fixture.h"
#include "test_support.h"
#include "tools/build_tool.h"

namespace vesk {
namespace {

// Reads one 32-bit pixel in native byte order from the row-major buffer at (y * w + x) * 4; for
// the 8x6 picture, (7, 5) starts at byte 188, its last pixel.
uint32_t pixel(int image, int x, int y) {
    int w = 0, h = 0;
    dxlib_get_soft_image_size(image, &w, &h);
    uint32_t v = 0;
    std::memcpy(&v, dxlib_get_soft_image_pixels(image) + (size_t(y) * w + x) * 4, 4);
    return v;
}

TEST(ComposeBackgroundDefinition, PlainNamesDefinitionsAndFailures) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("src/pictures"));
    const int red = dxlib_make_soft_image(8, 6);
    dxlib_fill_soft_image(red, 255, 0, 0, 255);
    ASSERT_EQ(save_soft_image_png(dir.file("src/pictures/RED.png"), red), 0);
    dxlib_delete_soft_image(red);
    const std::string game = test::make_small_game(
        dir, {{"_start", "@END\n"}},
        std::string(test::kSmallGameConfig) +
            "screen_size_selector = 255\ngame_width = 16\ngame_height = 12\n");
    // Sets up the folder's configuration and archives; the rule set comes from the test.
    std::vector<std::string> errors;
    export_game_pictures(game, 0, errors);
    const std::string previous = current_folder();
    ASSERT_TRUE(set_current_folder(game));
    vars.system_vars[S_COLOUR_FILTER] = 0;
    // #A draws the 8x6 RED at 4,3, covering x 4 to 11 and y 3 to 8, so (11, 8) is red while (12,
    // 8) and (11, 9) are clear. #B gives x where a number belongs.
    rule_sets.background_rules.set_text("#A\nRED\nRED,4,3\n#B\nRED\nRED,x,1\n#END\n");
    std::vector<std::string> reports;
    set_report_observer([&](int, std::string_view m) { reports.emplace_back(m); });

    const uint32_t on_clear = 0x00FE0000u;  // opaque red over transparent black, alpha kept
    const int plain = compose_background_definition("red");
    // Without a definition the picture lies at 0,0: (7, 5) is its last pixel and (8, 5) the first
    // one outside it.
    EXPECT_EQ(pixel(plain, 7, 5), on_clear);
    EXPECT_EQ(pixel(plain, 8, 5), 0u);
    const int defined = compose_background_definition("#a");
    EXPECT_EQ(pixel(defined, 11, 8), on_clear);  // the part at its offset
    EXPECT_EQ(pixel(defined, 12, 8), 0u);
    EXPECT_EQ(pixel(defined, 11, 9), 0u);
    // An unknown definition yields -1 and exactly one report, while the bad coordinate of #B
    // throws instead of reporting.
    EXPECT_EQ(compose_background_definition("#NONE"), -1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "GRA:#NONE \x82\xaa\x82\xc8\x82\xa2");
    EXPECT_THROW(compose_background_definition("#B"), ConvertError);
    // The game width of 16 set in the configuration still holds after composing.
    EXPECT_EQ(frame_state.game_width, 16);

    // The observer captures the local reports vector, so it is removed before the test returns.
    set_report_observer(nullptr);
    dxlib_delete_soft_image(plain);
    dxlib_delete_soft_image(defined);
    set_current_folder(previous);
}

}  // namespace
}  // namespace vesk
