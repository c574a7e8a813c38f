// A game's background commands run by vesk-replay, its screenshots compared with stored ones.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "platform/jpeg.h"
#include "platform/png_image.h"
#include "platform/soft_image.h"
#include "shell/game_fixture.h"
#include "test_support.h"

namespace vesk {
namespace {

using test::replay;
using test::TempDir;

// A 64 x 48 picture whose pixel (x, y) is f(x, y) as 0xAARRGGBB.
template <typename F>
int picture(F f) {
    const int image = dxlib_make_soft_image(64, 48);
    uint8_t* p = dxlib_get_soft_image_pixels(image);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t v = f(x, y);
            std::memcpy(p + (y * 64 + x) * 4, &v, 4);
        }
    return image;
}

// Within 1 per channel of the stored picture: both shots are blended all over (a half-
// transparent overlay over the whole game area, a bilinear zoom).
void expect_shot(const std::string& shot, const std::string& name) {
    test::expect_shot(shot, name, {}, 1);
}

TEST(BackgroundReplay, BackgroundOverlayAndZoomOnScreen) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("src/jpeg"));
    std::filesystem::create_directories(dir.file("src/pictures"));
    const int gradient =
        picture([](int x, int y) { return 0xFF000000u | (x * 4) << 16 | (y * 5) << 8 | 0xC0; });
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(encode_jpeg(dxlib_get_soft_image_pixels(gradient), 64, 48, 95, jpeg));
    dir.write("src/jpeg/BG1.jpg", jpeg);
    const int quadrants = picture([](int x, int y) {
        if (y == 24) return 0xFF000000u;
        return x >= 32 && y < 24 ? 0xFF40FF40u : 0xFFFF4040u;
    });
    ASSERT_EQ(save_soft_image_png(dir.file("src/pictures/PIC.png"), quadrants), 0);
    dxlib_delete_soft_image(gradient);
    dxlib_delete_soft_image(quadrants);

    const std::string config = std::string(test::kSmallGameConfig) +
                               "screen_size_selector = 255\ngame_width = 64\ngame_height = 48\n";
    const std::string game = test::make_small_game(
        dir,
        {{"_start",
          "@BG BG1,4\n@OVR S00F8,4\n@SLEEP 100\n@OVR OFF,4\n@BGZOOM 2000,0,16,12\n@BG PIC,4\n"
          "@SLEEP 1000\n"}},
        config);
    ASSERT_EQ(replay("--frames 30 --shot 2:'" + dir.file("overlay.png") + "' --shot 20:'" +
                     dir.file("zoom.png") + "' '" + game + "'"),
              0);
    expect_shot(dir.file("overlay.png"), "background_overlay");
    expect_shot(dir.file("zoom.png"), "background_zoom");
}

}  // namespace
}  // namespace vesk
