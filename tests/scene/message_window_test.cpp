#include "scene/message_window.h"

#include "scene_fixture.h"
#include "script/interpreter.h"
#include "shell/config.h"

namespace vesk {
namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;

struct MessageWindowTest : test::SceneTest {
    void SetUp() override {
        SceneTest::SetUp();
        ConfigSlots& c = config.config_slots;
        c[SLOT_WINDOW0_CHAR_WIDTH] = 8;
        c[SLOT_WINDOW0_LINE_HEIGHT] = 10;
        c[SLOT_WINDOW0_CHARS_PER_LINE] = 5;
        c[SLOT_WINDOW0_LINES] = 2;
        c[SLOT_WINDOW0_WIDTH] = 50;
        c[SLOT_WINDOW0_HEIGHT] = 14;  // window size without a picture
        c[SLOT_WINDOW0_X] = 4;
        c[SLOT_WINDOW0_Y] = 30;
        c[SLOT_WINDOW0_TEXT_WIDTH] = 48;
        c[SLOT_WINDOW0_TEXT_HEIGHT] = 30;
        c[SLOT_WINDOW0_TEXT_X] = 2;
        c[SLOT_WINDOW0_TEXT_Y] = 3;
        c[SLOT_WINDOW1_CHAR_WIDTH] = 12;
        c[SLOT_WINDOW1_LINE_HEIGHT] = 16;
        c[SLOT_WINDOW1_CHARS_PER_LINE] = 4;
        c[SLOT_WINDOW1_LINES] = 3;
        c[SLOT_WINDOW1_TEXT_WIDTH] = 60;
        c[SLOT_WINDOW1_TEXT_HEIGHT] = 44;
        c[SLOT_WINDOW1_TEXT_X] = 1;
        c[SLOT_WINDOW1_TEXT_Y] = 2;
        c[SLOT_NAME_PLATE_X] = 6;
        c[SLOT_NAME_PLATE_Y] = -8;  // name plate
        c[SLOT_NAME_PLATE_WIDTH] = 20;
        c[SLOT_NAME_PLATE_HEIGHT] = 6;  // name text picture
        for (int i = 0; i < 16; ++i) {
            c[nth_slot(SLOT_QUICK_BUTTON_X, i)] =
                10 * i;  // quick buttons in a row inside the window
            c[nth_slot(SLOT_QUICK_BUTTON_Y, i)] = 2;
        }
        setting(SETTING_WINDOW_OPACITY) = 255;
        add_png("pictures/SYS_TW.png", 40, 12, [](int, int) { return kRed; });
        add_png("pictures/ALTWIN.png", 30, 10, [](int, int) { return kBlue; });
        // Button 1 has all three pictures, 4 no C picture; 5-8, 11 and 12 only A.
        for (const char* n : {"01A", "04A", "05A", "06A", "07A", "08A", "11A", "12A"})
            add_png(std::string("pictures/SYS_QB") + n + ".png", 8, 8,
                    [](int, int) { return kGreen; });
        add_png("pictures/SYS_QB01B.png", 8, 8, [](int, int) { return kBlue; });
        add_png("pictures/SYS_QB01C.png", 8, 8, [](int, int) { return kRed; });
        // Button 3 is larger, for the zoom.
        add_png("pictures/SYS_QB03A.png", 10, 10, [](int, int) { return kGreen; });
        add_png("pictures/SYS_QB03B.png", 10, 10, [](int, int) { return kBlue; });
    }
    void start() {
        open_game();
        set_background("S000", -1);
        load_window_graphics();
    }
    // Mouse over button n in game coordinates (buttons are placed relative to the window).
    void hover(int n) {
        frame_state.mouse_x = system_word(S_WINDOW_X) + 10 * (n - 1) + 3;
        frame_state.mouse_y = system_word(S_WINDOW_Y) + 4;
        update_quick_button_hover();
    }
};

TEST_F(MessageWindowTest, LayoutsSetTheWindowWordsAndPicture) {
    start();
    EXPECT_EQ(system_word(S_WINDOW_LAYOUT), 0);
    struct Word {
        int s;
        int32_t layout0, layout1;
    } words[] = {{S_WINDOW_X, 4, 0},      {S_WINDOW_Y, 30, 0},    {S_TEXT_X, 2, 1},
                 {S_TEXT_Y, 3, 2},        {S_TEXT_WIDTH, 48, 60}, {S_TEXT_HEIGHT, 30, 44},
                 {S_LINE_CHARS, 5, 4},    {S_LINES, 2, 3},        {S_CHAR_WIDTH, 8, 12},
                 {S_LINE_HEIGHT, 10, 16}, {S_NAME_PLATE_X, 6, 6}, {S_NAME_PLATE_Y, -8, -8}};
    for (const Word& w : words)
        EXPECT_EQ(system_word(w.s), w.layout0) << "S" << w.s;
    EXPECT_EQ(message_window.window_width, 40);
    EXPECT_EQ(message_window.window_height, 12);

    // Layout 0 on screen: the window picture at its origin.
    system_word(S_WINDOW_SHOWN) = 1;
    draw_screen();
    EXPECT_EQ(at(4, 40), 0xFF0000u);
    EXPECT_EQ(at(43, 41), 0xFF0000u);
    EXPECT_EQ(at(3, 40), 0u);
    EXPECT_EQ(at(44, 41), 0u);

    set_window_layout(1);
    for (const Word& w : words)
        EXPECT_EQ(system_word(w.s), w.layout1) << "S" << w.s;
    // Full-screen text: no window picture; the buttons now sit at the game origin.
    draw_screen();
    EXPECT_EQ(at(20, 40), 0u);
    EXPECT_EQ(at(0, 2), 0x00FF00u);

    // The same layout again changes nothing, even words a script moved.
    system_word(S_WINDOW_X) = 9;
    set_window_layout(1);
    EXPECT_EQ(system_word(S_WINDOW_X), 9);

    // The alternative picture keeps the words the command set.
    command_state.window_picture_name = "ALTWIN";
    system_word(S_WINDOW_X) = 20;
    system_word(S_WINDOW_Y) = 2;
    set_window_layout(2);
    EXPECT_EQ(system_word(S_CHAR_WIDTH), 8);
    EXPECT_EQ(system_word(S_TEXT_WIDTH), 60);
    EXPECT_EQ(message_window.window_width, 30);
    draw_screen();
    EXPECT_EQ(at(39, 11), 0x0000FFu);
    EXPECT_EQ(at(39, 12), 0u);

    // Reloading always applies layout 0 again.
    load_window_graphics();
    EXPECT_EQ(system_word(S_WINDOW_LAYOUT), 0);
    EXPECT_EQ(system_word(S_WINDOW_X), 4);
}

TEST_F(MessageWindowTest, GraphsMadeAgainAfterAllWereVoided) {
    add_png("pictures/SYS_TW2.png", 4, 4, [](int, int) { return kBlue; });
    start();
    system_word(S_WINDOW_SHOWN) = 1;
    rebuild_graphs(0);
    draw_screen();
    EXPECT_EQ(at(4, 30), 0x0000FFu);   // second layer over the window
    EXPECT_EQ(at(20, 40), 0xFF0000u);  // window
    EXPECT_EQ(at(4, 32), 0x00FF00u);   // button 1
}

TEST_F(MessageWindowTest, LineCountsDerivedWithoutDividingByZero) {
    config.config_slots[SLOT_DERIVE_LINE_COUNTS] = 1;
    config.config_slots[SLOT_WINDOW1_LINE_HEIGHT] = 0;  // no line height for the full-screen layout
    start();
    EXPECT_EQ(system_word(S_LINE_CHARS), 48 / 8 - 1);
    EXPECT_EQ(system_word(S_LINES), (30 - 10) / 10);
    EXPECT_EQ(config.config_slots[SLOT_WINDOW1_CHARS_PER_LINE], 60 / 12 - 1);
    EXPECT_EQ(config.config_slots[SLOT_WINDOW1_LINES], 3);  // left as it was
}

TEST_F(MessageWindowTest, TintAndMissingPictures) {
    setting(SETTING_TINT_ON) = 1;
    setting(SETTING_TINT_BLUE) = 0x110;  // low byte only
    setting(SETTING_TINT_GREEN) = 0x20;
    setting(SETTING_TINT_RED) = 0x30;
    start();
    system_word(S_WINDOW_SHOWN) = 1;
    draw_screen();
    EXPECT_EQ(at(10, 40), 0x302010u);

    // A missing alternative picture draws nothing and keeps the size; the missing window
    // parts give a plain grey plate for the choices.
    command_state.window_picture_name = "NONE";
    set_window_layout(2);
    EXPECT_EQ(message_window.window_image, -1);
    EXPECT_EQ(message_window.window_width, 40);
    draw_screen();
    EXPECT_EQ(at(10, 40), 0u);
    int w = 0, h = 0;
    ASSERT_EQ(dxlib_get_soft_image_size(message_window.choice_plate_image, &w, &h), 0);
    EXPECT_EQ(w, 500);
    EXPECT_EQ(h, 40);
    const uint8_t* p = dxlib_get_soft_image_pixels(message_window.choice_plate_image);
    for (int off : {0, (20 * 500 + 250) * 4, (39 * 500 + 499) * 4})
        EXPECT_EQ(p[off + 0] == 64 && p[off + 1] == 64 && p[off + 2] == 64 && p[off + 3] == 128,
                  true)
            << off;
}

TEST_F(MessageWindowTest, NineSlicePlateFromTheParts) {
    // 3 x 3 cells of 16 pixels, each its own colour: cell (cx, cy) = 0xFF00 cy cx.
    add_png("pictures/WIN_PARTS.png", 48, 48,
            [](int x, int y) { return 0xFF000000u | (uint32_t(y / 16) << 8) | uint32_t(x / 16); });
    start();
    const int plate = build_nine_slice_plate(64, 64);
    const uint8_t* p = dxlib_get_soft_image_pixels(plate);
    auto cell = [&](int x, int y) {
        const uint8_t* q = p + (y * 64 + x) * 4;
        return std::pair<int, int>{q[0], q[1]};  // (cx, cy)
    };
    struct Case {
        int x, y, cx, cy;
    } cases[] = {{0, 0, 0, 0},
                 {63, 0, 2, 0},
                 {0, 63, 0, 2},
                 {63, 63, 2, 2},
                 {20, 0, 1, 0},
                 {40, 63, 1, 2},
                 {0, 20, 0, 1},
                 {63, 40, 2, 1},
                 // The inside repeats the 16 x 16 block at 8, 8, which straddles cells.
                 {20, 20, 0, 0},
                 {28, 28, 1, 1},
                 {47, 47, 1, 1},
                 {40, 5, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(cell(c.x, c.y), (std::pair<int, int>{c.cx, c.cy})) << c.x << "," << c.y;
    dxlib_delete_soft_image(plate);
}

TEST_F(MessageWindowTest, FadesByFrames) {
    start();
    struct Case {
        bool fade_in;
        int32_t time, rate, skip;
        int frames;  // frames until done; 0 at once
    } cases[] = {
        {true, 1000, 60, 0, 16},  {true, 119, 60, 0, 0},  {true, 120, 60, 0, 2},
        {true, 1000, 60, 1, 0},   {true, 1000, 0, 0, 16}, {true, -500, 60, 0, 0},
        {false, 1000, 60, 0, 16}, {false, 500, 1, 0, 8},  {false, 1000, 60, 1, 0},
    };
    for (const Case& c : cases) {
        system_word(S_REFRESH_RATE) = c.rate;
        message_text.skip_active = c.skip;
        window_fade = WindowFade{};
        window_fade.alpha = c.fade_in ? 0 : 0xFFFF;
        system_word(S_WINDOW_SHOWN) = c.fade_in ? 0 : 1;
        if (c.fade_in) {
            start_window_fade_in(c.time);
        } else {
            start_window_fade_out(c.time);
        }
        int frames = 0;
        while (window_fade.frames_left != 0 && frames < 100) {
            draw_screen();
            ++frames;
        }
        EXPECT_EQ(frames, c.frames) << c.time << " ms at " << c.rate;
        EXPECT_EQ(window_fade.alpha, c.fade_in ? 0xFFFF : 0);
        EXPECT_EQ(system_word(S_WINDOW_SHOWN), c.fade_in ? 1 : 0);
    }
    // Shown already: a fade-in does nothing; hidden without a fade: a fade-out does nothing.
    system_word(S_REFRESH_RATE) = 60;
    message_text.skip_active = 0;
    window_fade = WindowFade{};
    system_word(S_WINDOW_SHOWN) = 1;
    start_window_fade_in(1000);
    EXPECT_EQ(window_fade.frames_left, 0);
    system_word(S_WINDOW_SHOWN) = 0;
    window_fade = WindowFade{0, 0, 0, 0};
    start_window_fade_out(1000);
    EXPECT_EQ(window_fade.frames_left, 0);
}

TEST_F(MessageWindowTest, HoverZoomGrowsAndShrinks) {
    config.quick_button_zoom_limit = 20;
    start();
    system_word(S_WINDOW_SHOWN) = 1;
    hover(1);
    EXPECT_EQ(message_window.hovered_button, 0);  // unread line with skip mode 0
    system_word(S_LINE_READ) = 1;
    hover(3);
    ASSERT_EQ(message_window.hovered_button, 3);
    EXPECT_EQ(message_window.quick_buttons[2].state, QUICK_BUTTON_HOVERED);
    const int expected_in[] = {10, 20, 20};
    for (int z : expected_in) {
        draw_screen();
        EXPECT_EQ(message_window.quick_buttons[2].zoom, z);
    }
    // At 120% the 10 x 10 hover picture covers 12 x 12 about its centre (window origin 4, 30;
    // button at 20, 2: centre 29, 37).
    EXPECT_EQ(at(23, 31), 0x0000FFu);
    EXPECT_EQ(at(34, 42), 0x0000FFu);
    EXPECT_EQ(at(35, 43), 0u);
    frame_state.mouse_y = 0;
    update_quick_button_hover();
    const int expected_out[] = {15, 10, 5, 0, 0};
    for (int z : expected_out) {
        draw_screen();
        EXPECT_EQ(message_window.quick_buttons[2].zoom, z);
    }
    EXPECT_EQ(at(24, 32), 0x00FF00u);
    EXPECT_EQ(at(23, 31), 0xFF0000u);
}

TEST_F(MessageWindowTest, HoverFollowsAvailability) {
    start();
    system_word(S_LINE_READ) = 1;
    struct Case {
        int button;
        int32_t lock, saving, forced_auto, course;
        bool hovered;
    } cases[] = {
        {5, 0, 1, 0, 0, true},   {5, 2, 1, 0, 0, false}, {5, 0, 2, 0, 0, false},
        {7, 1, 1, 0, 0, true},   {6, 0, 1, 0, 0, true},  {6, 1, 1, 0, 0, false},
        {8, 3, 1, 0, 0, false},  {4, 0, 1, 1, 0, false}, {11, 0, 1, 0, 1, true},
        {11, 0, 1, 0, 2, false}, {12, 0, 1, 0, 2, true}, {12, 0, 1, 0, 0, false},
        {2, 0, 1, 0, 0, false},  // no picture, no button
    };
    for (const Case& c : cases) {
        system_word(S_MENU_LOCK) = c.lock;
        system_word(S_SAVING_MODE) = c.saving;
        system_word(S_FORCED_AUTO_SPEED) = c.forced_auto;
        vars.v_vars[V_COURSE_WORDS] = c.course;
        hover(c.button);
        EXPECT_EQ(message_window.hovered_button, c.hovered ? c.button : 0)
            << "button " << c.button << " lock " << c.lock;
    }
    // An open screen or a running effect leaves the hover alone.
    system_word(S_MENU_LOCK) = 0;
    system_word(S_FORCED_AUTO_SPEED) = 0;
    hover(5);
    transitions.effect_running = 2;
    hover(6);
    EXPECT_EQ(message_window.hovered_button, 5);
    transitions.effect_running = 0;
    // Positions relative to the game area.
    config.config_slots[SLOT_QUICK_BUTTONS_IN_GAME_AREA] = 1;
    frame_state.mouse_x = 40 + 3;
    frame_state.mouse_y = 4;
    update_quick_button_hover();
    EXPECT_EQ(message_window.hovered_button, 5);
}

TEST_F(MessageWindowTest, ClicksRunTheButtonActions) {
    start();
    system_word(S_WINDOW_SHOWN) = 1;
    system_word(S_LINE_READ) = 1;
    system_word(S_SAVING_MODE) = 1;
    // Skip with its C picture: pressed look, skipping on, the button stays lit.
    hover(1);
    ASSERT_TRUE(click_quick_button());
    EXPECT_EQ(message_text.skip_active, 1);
    EXPECT_EQ(message_window.hovered_button, 1);
    draw_screen();
    EXPECT_EQ(message_window.quick_buttons[0].state, QUICK_BUTTON_ACTIVE);
    EXPECT_EQ(at(4, 32), 0xFF0000u);

    // Auto turns skipping off and sets the auto speed from G69.
    setting(SETTING_AUTO_SPEED) = 0x80;
    hover(4);
    ASSERT_TRUE(click_quick_button());
    EXPECT_EQ(message_text.skip_active, 0);
    EXPECT_EQ(message_text.auto_mode, (255 - 0x80) / 16 + 1);
    draw_screen();
    EXPECT_EQ(message_window.quick_buttons[3].state, QUICK_BUTTON_ACTIVE);
    hover(4);
    ASSERT_TRUE(click_quick_button());
    EXPECT_EQ(message_text.auto_mode, 0);
    // A G69 a script set far out of range gives a slow auto mode, no overflow.
    setting(SETTING_AUTO_SPEED) = INT32_MIN;
    hover(4);
    ASSERT_TRUE(click_quick_button());
    EXPECT_EQ(message_text.auto_mode, (int64_t{255} - INT32_MIN) / 16 + 1);
    hover(4);
    ASSERT_TRUE(click_quick_button());

    // Nothing taken outside a button, with the window hidden or under an uncuttable effect.
    frame_state.mouse_y = 0;
    EXPECT_FALSE(click_quick_button());
    hover(1);
    transitions.effect_running = 1;
    EXPECT_FALSE(click_quick_button());
    transitions.effect_running = 0;
    system_word(S_WINDOW_SHOWN) = 0;
    EXPECT_FALSE(click_quick_button());

    // Hiding the window fades it out over 1000 ms and opens the hidden-window screen.
    system_word(S_WINDOW_SHOWN) = 1;
    run_quick_button_action(QUICK_ACTION_HIDE_WINDOW);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_WINDOW_HIDDEN);
    EXPECT_EQ(system_word(S_WINDOW_SHOWN), 0);
    EXPECT_EQ(window_fade.frames_left, 16);
    // No action while a screen is open.
    run_quick_button_action(QUICK_ACTION_SKIP);
    EXPECT_EQ(message_text.skip_active, 0);
}

TEST_F(MessageWindowTest, SkipButtonBySkipMode) {
    start();
    struct Case {
        int32_t mode, read, active, request;
        int32_t want_active, want_request;
    } cases[] = {
        {0, 1, 0, 1, 1, 0}, {0, 1, 1, 0, 0, 0}, {0, 0, 1, 1, 0, 0},
        {1, 1, 0, 0, 1, 1}, {1, 1, 1, 1, 0, 0}, {1, 0, 1, 0, 0, 1},
        {1, 0, 0, 1, 0, 0}, {2, 0, 0, 1, 1, 0}, {2, 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        setting(SETTING_SKIP_MODE) = c.mode;
        system_word(S_LINE_READ) = c.read;
        message_text.skip_active = c.active;
        message_text.skip_toggle = c.request;
        message_text.auto_mode = 3;
        run_quick_button_action(QUICK_ACTION_SKIP);
        EXPECT_EQ(message_text.skip_active, c.want_active)
            << "mode " << c.mode << " read " << c.read;
        EXPECT_EQ(message_text.skip_toggle, c.want_request)
            << "mode " << c.mode << " read " << c.read;
        EXPECT_EQ(message_text.auto_mode, 0);
    }
}

TEST_F(MessageWindowTest, PanicPicture) {
    start();
    // Missing: the screen closes again at once.
    run_quick_button_action(QUICK_ACTION_PANIC_PICTURE);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_NONE);
    EXPECT_EQ(renderer.panic_graph, -1);
    // A 2 x 1 24-bit bitmap in the game folder: blue, then red.
    std::vector<uint8_t> bmp = {'B', 'M'};
    test::put_u32(bmp, 14 + 40 + 8);
    test::put_u32(bmp, 0);
    test::put_u32(bmp, 14 + 40);
    for (uint32_t v : {40u, 2u, 1u})
        test::put_u32(bmp, v);
    test::put_u16(bmp, 1);
    test::put_u16(bmp, 24);
    for (int i = 0; i < 6; ++i)
        test::put_u32(bmp, 0);
    for (uint8_t b : {255, 0, 0, 0, 0, 255, 0, 0})
        bmp.push_back(b);
    ASSERT_TRUE(write_file_atomic("PANIC.BMP", bmp.data(), bmp.size()));
    run_quick_button_action(QUICK_ACTION_PANIC_PICTURE);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_PANIC_PICTURE);
    ASSERT_NE(renderer.panic_graph, -1);
    draw_screen();
    EXPECT_EQ(at(0, 0), 0x0000FFu);
    EXPECT_EQ(at(1, 0), 0xFF0000u);
}

}  // namespace
}  // namespace vesk
