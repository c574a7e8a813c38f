#include "scene/renderer.h"

#include "data/media.h"
#include "platform/registry.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene_fixture.h"
#include "script/calls.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "shell/config.h"
#include "shell/screen_modes.h"

namespace vesk {
namespace {

TEST(SpriteDrawOrder, TablesByOrderWord) {
    struct Case {
        int count, order;
        std::vector<int> slots;
    } cases[] = {
        {1, 3, {0}},
        {2, 0, {0, 1}},
        {2, 1, {1, 0}},
        {2, 5, {0, 1}},
        {3, 0, {0, 2, 1}},
        {3, 3, {2, 1, 0}},
        {4, 1, {0, 3, 2, 1}},
        {4, 4, {0, 1, 2, 3}},
        {5, 0, {0, 4, 1, 3, 2}},
        {5, 2, {0, 4, 1, 2, 3}},
        {5, 7, {0, 1, 2, 3, 4}},
        {7, 0, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases)
        for (int k = 0; k < c.count; ++k)
            EXPECT_EQ(sprite_draw_slot(c.count, c.order, k), c.slots[k])
                << c.count << " sprites, S50 " << c.order << ", step " << k;
}

struct RendererTest : test::SceneTest {
    void SetUp() override {
        SceneTest::SetUp();
        add_png("pictures/BIG.png", 2 * kW, 2 * kH, [](int x, int y) {
            if (x % 16 == 0 || y % 16 == 0) return 0xFF000000u;
            const uint32_t q[4] = {0xFFFF4040u, 0xFF40FF40u, 0xFF4040FFu, 0xFFFFFF40u};
            return q[(x >= kW) + 2 * (y >= kH)];
        });
        add_png("pictures/DOT.png", 8, 8, [](int, int) { return 0xFFFFFFFFu; });
    }
    void put_object(int i, int layer, int x, int y) {
        int32_t w = 0, h = 0;
        scene_objects.graphs[i] = dxlib_create_graph_from_soft_image(load_graphic("DOT", &w, &h));
        int32_t* words = &system_word(S_OBJECTS + 8 * i);
        words[0] = layer;
        words[1] = x;
        words[2] = y;
        words[3] = 255;
    }
};

TEST_F(RendererTest, LetterboxBarsInMaximisedMode) {
    // A game widened to 80 x 56: the game area sits at 8, 4 and the zoomed background spills
    // over its edges, where the bars cover it.
    open_game(80, 56);
    frame_state.letterbox_x = 8;
    frame_state.letterbox_y = 4;
    screen_modes.letterbox_flags = LETTERBOX_SIDES | LETTERBOX_TOP_BOTTOM;
    set_background_zoom(1500, 0, 0, 0);
    set_background("BIG", -1);
    frame_state.skipped_frames = 3;
    draw_screen();
    EXPECT_EQ(frame_state.skipped_frames, 0);
    expect_screen("letterbox", {{8, 4, 72, 52}});
    EXPECT_EQ(at(3, 30), 0u);
    EXPECT_EQ(at(40, 54), 0u);
    // The top bar gives way to the system menu's bar; the bottom one stays.
    screen_state.system_menu_open = 1;
    draw_screen();
    EXPECT_NE(at(40, 1), 0u);
    EXPECT_EQ(at(40, 54), 0u);
    EXPECT_EQ(at(3, 30), 0u);
}

TEST_F(RendererTest, LetterboxBarsOfEachScreenMode) {
    // A 4:3 game maximised on a 16:9 desktop is widened to 85 x 48 with bars at the sides;
    // back in a window there are none.
    test::TempDir registry;
    set_registry_file(registry.file("registry.ini"));
    open_game();
    frame_state.desktop_width = 1920;
    frame_state.desktop_height = 1080;
    config.settings_registry_section = "Window";
    set_background("SFFF", -1);
    ASSERT_EQ(set_screen_mode(SCREEN_MODE_MAXIMIZED), 0);
    ASSERT_EQ(frame_state.display_width, 85);
    draw_screen();
    EXPECT_EQ(at(9, 20), 0u);
    EXPECT_EQ(at(10, 20), 0xF0F0F0u);
    EXPECT_EQ(at(73, 20), 0xF0F0F0u);
    EXPECT_EQ(at(75, 20), 0u);
    EXPECT_EQ(at(40, 0), 0xF0F0F0u);
    ASSERT_EQ(set_screen_mode(SCREEN_MODE_WINDOW), 0);
    draw_screen();
    EXPECT_EQ(at(0, 20), 0xF0F0F0u);
    EXPECT_EQ(at(kW - 1, 20), 0xF0F0F0u);
    set_registry_file("");
}

TEST_F(RendererTest, ClickWaitIconByWindowLayout) {
    open_game();
    set_background("S000", -1);
    // A strip of two 4 x 4 cells: red, then blue.
    const int strip = dxlib_make_soft_image(8, 4);
    dxlib_fill_soft_image(strip, 255, 0, 0, 255);
    const int blue = dxlib_make_soft_image(4, 4);
    dxlib_fill_soft_image(blue, 0, 0, 255, 255);
    dxlib_blt_soft_image(0, 0, 4, 4, blue, 4, 0, strip);
    window_graphs.click_wait = dxlib_create_graph_from_soft_image(strip);
    window_graphs.click_wait_cell_width = 4;
    window_graphs.click_wait_height = 4;
    config.config_slots[SLOT_CLICK_MARK_CELLS] = 2;
    config.config_slots[SLOT_CLICK_MARK_FRAMES] = 2;  // frames a cell
    config.config_slots[SLOT_CLICK_MARK_X] = 6;       // layout 0 offset in the window
    config.config_slots[SLOT_CLICK_MARK_Y] = 2;
    system_word(S_WINDOW_X) = 10;
    system_word(S_WINDOW_Y) = 20;
    system_word(S_CLICK_MARK_X) = 30;
    system_word(S_CLICK_MARK_Y) = 12;
    script_state.wait_state = WAIT_CLICK_END_PAGE;

    struct Case {
        int32_t layout;
        int x, y;  // where the icon shows; far off: none
    } cases[] = {{0, 16, 22}, {1, 40, 32}, {2, 40, 32}, {3, -100, -100}};
    for (const Case& c : cases) {
        system_word(S_WINDOW_LAYOUT) = c.layout;
        renderer.click_wait_tick = renderer.click_wait_cell = 0;
        draw_screen();
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool inside = x >= c.x && x < c.x + 4 && y >= c.y && y < c.y + 4;
                ASSERT_EQ(at(x, y), inside ? 0xFF0000u : 0u)
                    << "layout " << c.layout << " at " << x << "," << y;
            }
    }
    // Every second frame the next cell, back to the first after the last; skipping stops
    // the counters and hides the icon.
    system_word(S_WINDOW_LAYOUT) = 0;
    renderer.click_wait_tick = renderer.click_wait_cell = 0;
    const uint32_t expected[] = {0xFF0000u, 0x0000FFu, 0x0000FFu, 0xFF0000u, 0xFF0000u};
    for (uint32_t colour : expected) {
        draw_screen();
        EXPECT_EQ(at(17, 23), colour);
    }
    message_text.skip_active = 1;
    draw_screen();
    EXPECT_EQ(at(17, 23), 0u);
    EXPECT_EQ(renderer.click_wait_tick, 1);
    EXPECT_EQ(renderer.click_wait_cell, 0);
}

TEST_F(RendererTest, WindowFadeEndsInTheFrameOfItsLastStep) {
    open_game();
    set_background("S000", -1);
    const int plate = dxlib_make_soft_image(kW, 8);
    dxlib_fill_soft_image(plate, 255, 255, 255, 255);
    window_graphs.window = dxlib_create_graph_from_soft_image(plate);
    setting(SETTING_WINDOW_OPACITY) = 255;
    system_word(S_WINDOW_LAYOUT) = 0;
    // A fade-out over two frames from full: half, then gone (no last frame at opacity 0).
    system_word(S_WINDOW_SHOWN) = 0;
    window_fade = WindowFade{0xFFFF, -0x8000, 2, 0};
    draw_screen();
    EXPECT_EQ(at(5, 3), 0x7F7F7Fu);
    draw_screen();
    EXPECT_EQ(window_fade.frames_left, 0);
    EXPECT_EQ(window_fade.alpha, 0);
    EXPECT_EQ(at(5, 3), 0u);
    // A fade-in: its last frame shows the window at the full opacity and sets S14.
    window_fade = WindowFade{0, 0x7FFF, 2, 0xFFFF};
    draw_screen();
    EXPECT_EQ(system_word(S_WINDOW_SHOWN), 0);
    draw_screen();
    EXPECT_EQ(system_word(S_WINDOW_SHOWN), 1);
    EXPECT_EQ(at(5, 3), 0xFFFFFFu);
}

TEST_F(RendererTest, LayersOverAndUnderTheWindowByScreen) {
    open_game();
    set_background("S888", -1);
    put_object(0, 1, 0, 0);
    put_object(1, 2, 10, 0);
    put_object(2, 3, 20, 0);
    set_overlay_layer("S0F0G", -1);  // opaque green over the window
    system_word(S_OVERLAY_ORDER) = 2;
    draw_screen();
    EXPECT_EQ(at(2, 2), 0x00F000u);
    // The backlog list hides the window layers: layer-3 objects and the top overlay.
    screen_state.overlay_screen = OVERLAY_BACKLOG;
    draw_screen();
    EXPECT_EQ(at(2, 2), 0xFFFFFFu);
    EXPECT_EQ(at(12, 2), 0xFFFFFFu);
    EXPECT_EQ(at(22, 2), 0x808080u);
    EXPECT_EQ(at(40, 40), 0x808080u);
    // The history rewind draws them.
    screen_state.overlay_screen = OVERLAY_HISTORY_REWIND;
    system_word(S_OVERLAY_ORDER) = 0;
    set_overlay_layer("OFF", -1);
    draw_screen();
    EXPECT_EQ(at(22, 2), 0xFFFFFFu);
    // Modes without a scene draw none of it.
    screen_state.overlay_screen = OVERLAY_NONE;
    frame_loop.game_mode = GAME_MODE_VIEWER;
    draw_screen();
    EXPECT_EQ(at(2, 2), 0u);
}

TEST_F(RendererTest, QuakeShiftsTheSceneAndEnds) {
    open_game();
    set_background("SFFF", -1);
    quake.type = 1;
    quake.amplitude = 10;
    quake.period = quake.count = 2;
    transitions.effect_running = 1;
    draw_screen();  // count 2: 10 pixels right
    EXPECT_EQ(at(9, 5), 0u);
    EXPECT_EQ(at(10, 5), 0xF0F0F0u);
    int frames = 1;
    while (transitions.effect_running != 0 && frames < 20) {
        draw_screen();
        ++frames;
    }
    EXPECT_EQ(frames, 6);  // 3 x period
    draw_screen();
    EXPECT_EQ(at(0, 5), 0xF0F0F0u);
}

TEST_F(RendererTest, EndedMovieIsLetGoInABlackFrame) {
    open_game();
    set_background("SFFF", -1);
    renderer.movie_graph = dxlib_make_graph(4, 4);
    transitions.effect_running = 1;
    draw_screen();
    EXPECT_EQ(renderer.movie_graph, -1);
    EXPECT_EQ(transitions.effect_running, 0);
    EXPECT_EQ(at(30, 30), 0u);
    draw_screen();
    EXPECT_EQ(at(30, 30), 0xF0F0F0u);
}

TEST_F(RendererTest, ScriptCommandsReachTheLayers) {
    add_png("pictures/OVR.png", kW, kH,
            [](int x, int) { return x < kW / 2 ? 0x00000000u : 0xFF10A020u; });
    source.write("scripts/_start.S", std::string("@BGZOOM 2000,0,32,24\r\n@BG BIG,0\r\n"
                                                 "@OVR OVR,0\r\n@END\r\n"));
    source.write("scripts/_DEF.S", std::string());
    open_game();
    ASSERT_EQ(jump_to_script("_START", 0), 0);
    for (int i = 0; i < 4; ++i)
        run_script_step(0);
    EXPECT_EQ(layers.background.bg_name, "BIG");
    EXPECT_EQ(layers.overlay.overlay_name, "OVR");
    EXPECT_EQ(system_word(S_ZOOM_MODE), 2);
    draw_screen();
    expect_screen("script_layers", {{0, 0, kW / 2, kH}});
    EXPECT_TRUE(reports.empty());

    // Every graph voided and made again from the layers' names shows the same frame.
    frame_loop.game_mode = GAME_MODE_ADVENTURE;  // the script's END stopped the game
    rebuild_graphs(1);
    draw_screen();
    expect_screen("script_layers", {{0, 0, kW / 2, kH}});
}

}  // namespace
}  // namespace vesk
