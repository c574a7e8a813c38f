// A small game folder made with the game maker, opened, and a headless kit whose back buffer
// the tests compare with stored screenshots.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/archives.h"
#include "platform/files.h"
#include "platform/graphs.h"
#include "platform/jpeg.h"
#include "platform/kit.h"
#include "platform/png_image.h"
#include "platform/png_reader/png_reader.h"
#include "platform/soft_image.h"
#include "scene/layers.h"
#include "scene/message_text.h"
#include "scene/objects.h"
#include "scene/picture_store.h"
#include "scene/renderer.h"
#include "scene/rule_sets.h"
#include "scene/sprites.h"
#include "scene/transitions.h"
#include "screens/system_menu.h"
#include "script/variables.h"
#include "shell/diagnostics.h"
#include "shell/engine_state.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "test_support.h"
#include "tools/game_maker.h"

namespace vesk::test {

using Pixels = std::vector<uint8_t>;
using PixelFn = std::function<uint32_t(int x, int y)>;  // 0xAARRGGBB

inline Pixels make_pixels(int w, int h, const PixelFn& f) {
    Pixels p(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = f(x, y);
            std::memcpy(&p[(static_cast<size_t>(y) * w + x) * 4], &v, 4);
        }
    return p;
}

struct Rect {
    int x1, y1, x2, y2;
    bool contains(int x, int y) const { return x >= x1 && x < x2 && y >= y1 && y < y2; }
};

struct SceneTest : ::testing::Test {
    static constexpr int kW = 64, kH = 48;
    TempDir source;
    TempDir game;
    std::vector<std::string> reports;

    // Pictures of the test game, by file name under the source folder.
    void add_png(const std::string& file, int w, int h, const PixelFn& f) {
        const Pixels p = make_pixels(w, h, f);
        const int image = dxlib_make_soft_image(w, h);
        std::memcpy(dxlib_get_soft_image_pixels(image), p.data(), p.size());
        ASSERT_EQ(save_soft_image_png(source.file(file), image), 0);
        dxlib_delete_soft_image(image);
    }
    void add_jpeg(const std::string& file, int w, int h, const PixelFn& f) {
        const Pixels p = make_pixels(w, h, f);
        std::vector<uint8_t> out;
        ASSERT_TRUE(encode_jpeg(p.data(), w, h, 95, out));
        source.write(file, out);
    }

    // Builds the game folder from the source folder, opens it and starts the kit with a back
    // buffer of the display size.
    void open_game(int display_w = kW, int display_h = kH) {
        std::vector<std::string> errors;
        ASSERT_TRUE(make_game_folder(source.path(), game.path() + "/out", errors))
            << (errors.empty() ? "" : errors.front());
        // Compiling the scripts reads a configuration, which sets a game size of its own.
        frame_state.game_width = kW;
        frame_state.game_height = kH;
        ASSERT_TRUE(set_current_folder(game.path() + "/out"));
        ASSERT_EQ(open_archives(), 0);
        ASSERT_EQ(start_headless_kit(display_w, display_h), 0);
        frame_state.display_width = display_w;
        frame_state.display_height = display_h;
    }

    void SetUp() override {
        for (const char* sub : {"pictures", "jpeg", "scripts"})
            ASSERT_TRUE(make_folder(source.file(sub)));
        // The archive set needs a script archive; one empty compiled script is enough.
        std::vector<uint8_t> script;
        for (uint32_t v : {1u, 1u})
            put_u32(script, v);
        for (int i = 0; i < 4; ++i)
            put_u16(script, 0);
        script.push_back(0);
        source.write("scripts/_start.CMP", script);
        reset_engine_state();
        frame_loop.game_mode = GAME_MODE_ADVENTURE;
        frame_state.game_width = kW;
        frame_state.game_height = kH;
        system_word(S_REFRESH_RATE) = 60;
        set_report_observer([this](int, std::string_view m) { reports.emplace_back(m); });
    }
    // Other tests of a binary find the engine as it starts, not as this test left it.
    void TearDown() override {
        reset_engine_state();
        dxlib_end();
        dxlib_delete_all_soft_images();
        set_current_folder(source_dir());
    }

    // Back-buffer pixel as 0xRRGGBB.
    uint32_t at(int x, int y) const {
        int w = 0, h = 0;
        dxlib_get_draw_screen_size(&w, &h);
        uint32_t v;
        std::memcpy(&v, draw_screen_pixels() + (static_cast<size_t>(y) * w + x) * 4, 4);
        return v & 0xFFFFFF;
    }

    // Compares the back buffer with tests/fixtures/scene/NAME.png: exact, but within 1 per
    // channel inside `blended` (where translucent pixels were composed). With
    // VESK_UPDATE_FIXTURES set the reference is written instead.
    void expect_screen(const std::string& name, const std::vector<Rect>& blended = {}) {
        const std::string path = source_dir() + "/tests/fixtures/scene/" + name + ".png";
        if (std::getenv("VESK_UPDATE_FIXTURES") != nullptr) {
            ASSERT_EQ(dxlib_save_draw_screen_png(path), 0);
            return;
        }
        const int ref = load_png_soft_image(path);
        ASSERT_NE(ref, -1) << path;
        int w = 0, h = 0, rw = 0, rh = 0;
        dxlib_get_draw_screen_size(&w, &h);
        dxlib_get_soft_image_size(ref, &rw, &rh);
        ASSERT_EQ(rw, w);
        ASSERT_EQ(rh, h);
        const uint8_t* r = dxlib_get_soft_image_pixels(ref);
        const uint8_t* s = draw_screen_pixels();
        int bad = 0;
        for (int y = 0; y < h && bad < 5; ++y)
            for (int x = 0; x < w && bad < 5; ++x) {
                bool translucent = false;
                for (const Rect& b : blended)
                    translucent = translucent || b.contains(x, y);
                for (int c = 0; c < 3; ++c) {
                    const size_t i = (static_cast<size_t>(y) * w + x) * 4 + c;
                    if (std::abs(int{r[i]} - int{s[i]}) > (translucent ? 1 : 0)) {
                        ADD_FAILURE() << name << " differs at " << x << "," << y << " channel " << c
                                      << ": " << int{s[i]} << " for " << int{r[i]};
                        ++bad;
                        break;
                    }
                }
            }
        dxlib_delete_soft_image(ref);
    }
};

}  // namespace vesk::test
