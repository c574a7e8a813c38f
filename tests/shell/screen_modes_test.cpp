/*
 * Checks the shell's screen-mode switching against a headless kit. Each case builds a window of a
 * chosen game size on a chosen desktop, then calls widen_to_desktop_aspect or set_screen_mode. It
 * then reads the results back from the shared globals config, frame_state, screen_modes, kit_state
 * and window_menu_state, from the back buffer size and from the registry. start must run before
 * any set_screen_mode call, because it resets frame_state and initialises the kit in window mode
 * with the menu built.
 */
#include "shell/screen_modes.h"

#include <gtest/gtest.h>

#include "platform/graphs.h"
#include "platform/kit.h"
#include "platform/registry.h"
#include "platform/window_menu.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/engine_state.h"
#include "shell/frame_state.h"
#include "test_support.h"

namespace vesk {
namespace {

struct ScreenModesTest : ::testing::Test {
    void SetUp() override {
        // Each test gets its own registry file, so a CFG_SCR value written in one test is never
        // read by stored_mode in the next.
        set_registry_file(registry_dir.file("registry.ini"));
        reset_engine_state();
        // stored_mode opens Software\\Game and section Window, so these names must match its
        // literals.
        config.settings_registry_key = "Game";
        config.settings_registry_section = "Window";
        window_menu_state = WindowMenuState{};
    }
    void TearDown() override {
        dxlib_end();
        set_registry_file("");
    }
    // A headless kit showing a game of gw x gh in a window on a desktop of dw x dh.
    void start(int gw, int gh, int dw, int dh) {
        test::end_kit();
        kit_state.headless_desktop_width = dw;
        kit_state.headless_desktop_height = dh;
        // The work area is 40 rows below the desktop height, so 1024 rows give 984. That holds an
        // 800 x 600 game plus 64 rows, so returning to a window keeps rate 1.0 unless a test
        // lowers it.
        kit_state.headless_work_height = dh - 40;
        frame_state = FrameState{};  // a table's every case starts the game again
        config.screen_mode = SCREEN_MODE_WINDOW;
        frame_state.game_width = frame_state.display_width = gw;
        frame_state.game_height = frame_state.display_height = gh;
        frame_state.desktop_width = dw;
        frame_state.desktop_height = dh;
        // Headless mode and the game-size graph mode are set before dxlib_init, so the back buffer
        // starts at gw x gh.
        ASSERT_EQ(dxlib_set_headless(true), 0);
        ASSERT_EQ(dxlib_set_graph_mode(gw, gh, 32, 60), 0);
        ASSERT_EQ(dxlib_init(), 0);
        build_window_menu(1);
    }
    int stored_mode() {
        // Returns -1 while no CFG_SCR value has been written.
        return read_registry_int(open_registry_key("Software\\Game"), "Window", "CFG_SCR", -1);
    }
    std::tuple<int, int> back_buffer() {
        int w = 0, h = 0;
        dxlib_get_draw_screen_size(&w, &h);
        return {w, h};
    }
    bool has_item(std::string_view name) {
        for (const MenuItem& m : window_menu_state.items)
            if (m.name == name) return true;
        return false;
    }
    test::TempDir registry_dir;
};

TEST_F(ScreenModesTest, AspectWidening) {
    struct Case {
        int gw, gh, dw, dh, result, w, h;
    };
    // Result 1 means the width grew and 2 means the height grew. For 800 x 600 on 1920 x 1080 the
    // width becomes 600 * 1920 / 1080 = 1066.67, expected as 1067. For 800 x 600 on 1280 x 1024
    // the height becomes 800 * 1024 / 1280 = 640.
    const Case cases[] = {
        {800, 600, 1280, 1024, 2, 800, 640},    // d = -8: taller
        {1280, 720, 1920, 1080, 0, 1280, 720},  // same aspect
        {800, 600, 1920, 1080, 1, 1067, 600},   // wider
        {1280, 720, 1280, 1024, 2, 1280, 1024}, {1280, 720, 1280, 960, 2, 1280, 960},
        {1024, 768, 1280, 1000, 2, 1024, 800},  // d = -5.3 truncates to -5: still widened
        {640, 480, 0, 0, 0, 640, 480},          // no desktop: unchanged
    };
    for (const Case& c : cases) {
        int32_t w = 0, h = 0;
        int32_t r = widen_to_desktop_aspect(c.gw, c.gh, c.dw, c.dh, &w, &h);
        SCOPED_TRACE(testing::Message() << c.gw << "x" << c.gh << " on " << c.dw << "x" << c.dh);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

TEST_F(ScreenModesTest, MaximisedLetterboxesAndStretchesToTheDesktop) {
    start(800, 600, 1280, 1024);
    // The 4:3 game is narrower than the 5:4 desktop, so the back buffer grows to 800 x 640, and
    // the 600 game rows sit (640 - 600) / 2 = 20 rows down.
    ASSERT_EQ(set_screen_mode(SCREEN_MODE_MAXIMIZED), 0);
    EXPECT_EQ(config.screen_mode, SCREEN_MODE_MAXIMIZED);
    EXPECT_EQ(frame_state.display_width, 800);
    EXPECT_EQ(frame_state.display_height, 640);
    EXPECT_EQ(frame_state.letterbox_x, 0);
    EXPECT_EQ(frame_state.letterbox_y, 20);
    EXPECT_EQ(screen_modes.letterbox_flags, LETTERBOX_TOP_BOTTOM);
    // The rate scales the back buffer to the desktop: 1280 / 800 = 1024 / 640 = 1.6.
    EXPECT_DOUBLE_EQ(screen_modes.window_rate, 1.6);
    EXPECT_DOUBLE_EQ(dxlib_get_window_extend_rate(), 1.6);
    EXPECT_EQ(back_buffer(), std::make_tuple(800, 640));
    EXPECT_EQ(kit_state.window_style, 2);
    EXPECT_TRUE(window_menu_state.items.empty());
    EXPECT_EQ(stored_mode(), 2);
    // The window covers the desktop.
    int cw = 0, ch = 0;
    get_window_client_size(&cw, &ch);
    EXPECT_EQ(cw, 1280);
    EXPECT_EQ(ch, 1024);
    EXPECT_EQ(set_screen_mode(SCREEN_MODE_MAXIMIZED), 0);  // already in force

    // Back to a window at the game size (the work area has room for it).
    ASSERT_EQ(set_screen_mode(SCREEN_MODE_WINDOW), 0);
    // Leaving maximised restores the game-size back buffer and clears the letterbox.
    EXPECT_EQ(back_buffer(), std::make_tuple(800, 600));
    EXPECT_EQ(frame_state.letterbox_y, 0);
    EXPECT_EQ(screen_modes.letterbox_flags, 0);
    EXPECT_DOUBLE_EQ(screen_modes.window_rate, 1.0);
    EXPECT_EQ(kit_state.window_style, 0);
    EXPECT_TRUE(has_item(MENU_MAXIMIZE));
    EXPECT_FALSE(has_item(MENU_STANDARD_SIZE));
    EXPECT_EQ(stored_mode(), 0);
}

TEST_F(ScreenModesTest, MaximisedOnTheGameAspectAndLeavingIntoALowWorkArea) {
    start(1280, 720, 1920, 1080);
    ASSERT_EQ(set_screen_mode(SCREEN_MODE_MAXIMIZED), 0);
    EXPECT_EQ(back_buffer(), std::make_tuple(1280, 720));
    EXPECT_EQ(screen_modes.letterbox_flags, 0);
    // The desktop has the game's 16:9 aspect, so nothing is widened and only the rate changes:
    // 1920 / 1280 = 1.5.
    EXPECT_DOUBLE_EQ(screen_modes.window_rate, 1.5);

    // A work area lower than the game plus 64 rows shrinks the window on the way back and
    // offers the standard size in the menu.
    kit_state.headless_work_height = 700;
    ASSERT_EQ(set_screen_mode(SCREEN_MODE_WINDOW), 0);
    // 720 game rows plus 64 make 784, which a 700-row work area scales by 700 / 784.
    EXPECT_DOUBLE_EQ(screen_modes.window_rate, 700.0 / 784);
    EXPECT_DOUBLE_EQ(dxlib_get_window_extend_rate(), 700.0 / 784);
    EXPECT_TRUE(has_item(MENU_STANDARD_SIZE));
    EXPECT_EQ(screen_modes.standard_size_item_shown, 1);

    // A work area that reads as empty leaves the window at the game's size.
    ASSERT_EQ(set_screen_mode(SCREEN_MODE_MAXIMIZED), 0);
    kit_state.headless_work_height = 0;
    ASSERT_EQ(set_screen_mode(SCREEN_MODE_WINDOW), 0);
    EXPECT_DOUBLE_EQ(screen_modes.window_rate, 1.0);
    EXPECT_DOUBLE_EQ(dxlib_get_window_extend_rate(), 1.0);
    EXPECT_FALSE(has_item(MENU_STANDARD_SIZE));
}

TEST_F(ScreenModesTest, FullScreenDisplayChoice) {
    struct Case {
        int gw, gh, dw, dh, fs_w, fs_h, want_w, want_h, lb_x, lb_y;
    };
    // Zero full-screen sizes leave the choice to the mode list. The letterbox centres the game,
    // e.g. 640 x 480 in 1024 x 768 gives (1024 - 640) / 2 = 192 and (768 - 480) / 2 = 144.
    const Case cases[] = {
        {800, 600, 1920, 1080, 0, 0, 800, 600, 0, 0},          // 800 x 600 is taken as it is
        {1280, 720, 1280, 960, 0, 0, 1280, 960, 0, 120},       // 4:3 desktop: 1280 x 960 listed
        {1280, 720, 1920, 1080, 0, 0, 1280, 720, 0, 0},        // the game's own size
        {1280, 720, 1280, 1024, 1024, 768, 1024, 768, 0, 24},  // FS_X, FS_Y as they are
        {640, 480, 1920, 1080, 1024, 768, 1024, 768, 192, 144},
        {1000, 600, 1000, 600, 0, 0, 1024, 768, 12, 84},  // not listed: the walk's smallest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gw << "x" << c.gh << " on " << c.dw << "x" << c.dh);
        start(c.gw, c.gh, c.dw, c.dh);
        config.fullscreen_width = c.fs_w;
        config.fullscreen_height = c.fs_h;
        ASSERT_EQ(set_screen_mode(SCREEN_MODE_FULL), 0);
        EXPECT_EQ(config.screen_mode, SCREEN_MODE_FULL);
        EXPECT_EQ(back_buffer(), std::make_tuple(c.want_w, c.want_h));
        EXPECT_EQ(frame_state.display_width, c.want_w);
        EXPECT_EQ(frame_state.letterbox_x, c.lb_x);
        EXPECT_EQ(frame_state.letterbox_y, c.lb_y);
        // The flags follow the offsets: a nonzero x gives sides, a nonzero y gives top and bottom.
        EXPECT_EQ(screen_modes.letterbox_flags,
                  (c.lb_x ? LETTERBOX_SIDES : 0) | (c.lb_y ? LETTERBOX_TOP_BOTTOM : 0));
        EXPECT_FALSE(kit_state.windowed);
        EXPECT_TRUE(window_menu_state.items.empty());
        EXPECT_EQ(stored_mode(), 1);
        EXPECT_DOUBLE_EQ(dxlib_get_window_extend_rate(), 1.0);
    }
}

TEST_F(ScreenModesTest, FullScreenWithoutAFittingModeStaysAndLeavingRestoresTheWindow) {
    // No listed mode reaches 2000 x 1125 within twice its size.
    start(2000, 1125, 1920, 1080);
    // A return of 1 marks the refused switch: the mode, the windowed kit and the registry are left
    // as they were.
    EXPECT_EQ(set_screen_mode(SCREEN_MODE_FULL), 1);
    EXPECT_EQ(config.screen_mode, SCREEN_MODE_WINDOW);
    EXPECT_TRUE(kit_state.windowed);
    EXPECT_EQ(stored_mode(), -1);

    // Leaving full screen that was entered from maximised goes to a plain window of style 0 at the
    // game size.
    start(1280, 720, 1280, 960);
    ASSERT_EQ(set_screen_mode(SCREEN_MODE_MAXIMIZED), 0);
    ASSERT_EQ(set_screen_mode(SCREEN_MODE_FULL), 0);
    EXPECT_EQ(back_buffer(), std::make_tuple(1280, 960));
    EXPECT_EQ(frame_state.letterbox_y, 120);
    ASSERT_EQ(set_screen_mode(SCREEN_MODE_WINDOW), 0);
    EXPECT_TRUE(kit_state.windowed);
    EXPECT_EQ(kit_state.window_style, 0);
    EXPECT_EQ(back_buffer(), std::make_tuple(1280, 720));
    EXPECT_EQ(frame_state.letterbox_y, 0);
    EXPECT_EQ(screen_modes.letterbox_flags, 0);
    EXPECT_EQ(stored_mode(), 0);
}

TEST_F(ScreenModesTest, WindowMenuItemsFollowTheStory) {
    start(640, 480, 1920, 1080);
    // An item that is not in the menu counts as disabled.
    auto enabled = [&](std::string_view name) {
        for (const MenuItem& m : window_menu_state.items)
            if (m.name == name) return m.enabled;
        return false;
    };
    std::vector<std::string> names;
    for (const MenuItem& m : window_menu_state.items)
        names.push_back(m.name + "/" + m.parent);
    // Top-level items have an empty parent, and the two exit choices hang under MENU_EXIT.
    EXPECT_EQ(names, (std::vector<std::string>{
                         std::string(MENU_EXIT) + "/", std::string(MENU_SAVE) + "/",
                         std::string(MENU_LOAD) + "/", std::string(MENU_SETTINGS) + "/",
                         std::string(MENU_TO_TITLE) + "/" + std::string(MENU_EXIT),
                         std::string(MENU_QUIT_GAME) + "/" + std::string(MENU_EXIT),
                         std::string(MENU_MAXIMIZE) + "/"}));
    EXPECT_FALSE(enabled(MENU_SAVE));
    EXPECT_FALSE(enabled(MENU_LOAD));
    EXPECT_TRUE(enabled(MENU_SETTINGS));

    // Saving mode 1 enables save and load. Mode 2 below adds MENU_END_RECOLLECTION and disables
    // save again.
    system_word(S_SAVING_MODE) = 1;
    build_window_menu(1);
    EXPECT_TRUE(enabled(MENU_SAVE));
    EXPECT_TRUE(enabled(MENU_LOAD));
    EXPECT_FALSE(has_item(MENU_END_RECOLLECTION));

    system_word(S_SAVING_MODE) = 2;
    // A rate of 1.25 makes the rebuilt menu offer the standard size and set
    // standard_size_item_shown.
    screen_modes.window_rate = 1.25;
    build_window_menu(1);
    EXPECT_TRUE(has_item(MENU_END_RECOLLECTION));
    EXPECT_TRUE(has_item(MENU_STANDARD_SIZE));
    EXPECT_EQ(screen_modes.standard_size_item_shown, 1);
    EXPECT_FALSE(enabled(MENU_SAVE));

    // Argument 0 empties the menu, as the full-screen and maximised modes leave it.
    build_window_menu(0);
    EXPECT_TRUE(window_menu_state.items.empty());
}

TEST_F(ScreenModesTest, RefreshRateAndDpi) {
    start(640, 480, 1920, 1080);
    // The headless kit reports 60 Hz, which read_refresh_rate stores in S_REFRESH_RATE.
    read_refresh_rate();
    EXPECT_EQ(system_word(S_REFRESH_RATE), 60);
    EXPECT_EQ(scale_for_dpi(24), 24);  // the screen is 96 dots per inch
}

}  // namespace
}  // namespace vesk
