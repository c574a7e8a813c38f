#include "scene/transitions.h"

#include <cmath>

#include "platform/input.h"
#include "platform/random.h"
#include "scene/sound.h"
#include "scene_fixture.h"
#include "screens/panels.h"
#include "script/interpreter.h"
#include "shell/input.h"

namespace vesk {
namespace {

constexpr uint32_t OLD = 0xF00000;  // "SF00"
constexpr uint32_t NEW = 0x0000F0;  // "S00F"

// The old scene drawn and shown, the new one set without a transition of its own.
struct TransitionTest : test::SceneTest {
    void SetUp() override {
        SceneTest::SetUp();
        seed_random(7);
    }
    void show_old_then_new() {
        set_background("SF00", -1);
        draw_screen();
        set_background("S00F", -1);
    }
    // Frames drawn until the transition ends, each after `dropped` lost frames.
    int run_to_end(int dropped = 0) {
        int frames = 0;
        while (transitions.effect_running != 0 && frames < 2000) {
            frame_state.skipped_frames = dropped;
            draw_screen();
            ++frames;
        }
        return frames;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            draw_screen();
    }
    // The old scene at opacity a over the new one, per channel.
    static uint32_t blend(int a) {
        uint32_t out = 0;
        for (int shift : {0, 8, 16}) {
            const double o = (OLD >> shift & 0xFF) * a / 255.0;
            const double n = (NEW >> shift & 0xFF) * (255 - a) / 255.0;
            out |= static_cast<uint32_t>(std::lround(o + n)) << shift;
        }
        return out;
    }
    void expect_near(int x, int y, uint32_t want) {
        const uint32_t got = at(x, y);
        for (int shift : {0, 8, 16})
            EXPECT_LE(std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)), 1)
                << std::hex << "at " << std::dec << x << "," << y << ": " << std::hex << got
                << " for " << want;
    }
};

TEST_F(TransitionTest, FramesUntilEachKindEnds) {
    struct Case {
        int n, wipe_speed, dropped, frames;
    } cases[] = {
        {1, 0, 0, 8},    {3, 0, 0, 64},  {2, 0, 3, 4},  // a step of 64 with 3 dropped
        {5, 0, 0, 16},   {10, 0, 0, 64}, {8, 0, 1, 8},  // no rule graph: still on time
        {11, 0, 0, 35},  {11, 1, 0, 12}, {11, 4, 0, 140}, {13, 2, 0, 70},
        {12, 0, 0, 27},  // by the height: 48 / 24 + 24 < v
        {14, 0, 0, 32},  {16, 1, 0, 16}, {24, 4, 0, 256}, {20, 9, 0, 32},
        {17, 0, 0, 2},   {18, 4, 0, 13}, {17, 0, 2, 1},   {130, 0, 0, 18},
        {130, 0, 3, 18}, {128, 0, 0, 6},  // 300 ms, 100 ms in 17 ms steps
        {25, 0, 0, 0},   {125, 0, 0, 0}, {126, 0, 0, 0},  {127, 0, 0, 0},
    };
    open_game();
    for (const Case& c : cases) {
        show_old_then_new();
        system_word(S_WIPE_SPEED) = c.wipe_speed;
        system_word(S_TRANSITION_CUT) = 1;
        start_transition(c.n);
        EXPECT_EQ(system_word(S_TRANSITION_CUT), 0);
        EXPECT_EQ(transitions.effect_running, c.frames == 0 ? 0 : 2) << c.n;
        EXPECT_EQ(run_to_end(c.dropped), c.frames)
            << "transition " << c.n << ", S11 " << c.wipe_speed << ", dropped " << c.dropped;
        EXPECT_EQ(transitions.kind, 0);
        EXPECT_EQ(transitions.capture, -1);
        EXPECT_EQ(system_word(S_WIPE_SPEED), 0);
        frames(1);
        EXPECT_EQ(at(10, 10), NEW) << c.n;
    }
}

TEST_F(TransitionTest, WhatEachKindDrawsAtAGivenFrame) {
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    struct Case {
        int n, frame;
        std::vector<Probe> probes;
    } cases[] = {
        {1, 1, {{0, 0, blend(223)}, {63, 47, blend(223)}}},
        {1, 7, {{5, 5, blend(31)}}},
        {130, 9, {{5, 5, blend(147 * 255 / 300)}}},
        // Columns open from their right edges, the left column first.
        {11, 1, {{30, 5, OLD}, {31, 5, NEW}, {32, 5, OLD}, {63, 47, OLD}}},
        {11, 10, {{21, 5, OLD}, {22, 5, NEW}, {54, 5, OLD}, {55, 5, NEW}}},
        {13, 1, {{0, 5, OLD}, {31, 5, OLD}, {32, 5, NEW}, {33, 5, OLD}}},
        {12, 5, {{5, 18, OLD}, {5, 19, NEW}, {5, 43, OLD}, {5, 44, NEW}}},
        // Radius 20 around 32, 24: bands above and below, the centre row open from 12 to 51.
        {17,
         1,
         {{32, 4, OLD},
          {32, 5, NEW},
          {32, 44, OLD},
          {11, 24, OLD},
          {12, 24, NEW},
          {51, 24, NEW},
          {52, 24, OLD},
          {32, 24, NEW}}},
        // Radius 38 - 20 = 18: the old picture left inside it only.
        {18,
         1,
         {{13, 24, NEW},
          {14, 24, OLD},
          {49, 24, OLD},
          {50, 24, NEW},
          {32, 0, NEW},
          {32, 5, NEW},
          {32, 6, OLD}}},
    };
    open_game();
    for (const Case& c : cases) {
        show_old_then_new();
        start_transition(c.n);
        frames(c.frame);
        for (const Probe& p : c.probes)
            expect_near(p.x, p.y, p.colour);
        if (HasFailure()) {
            ADD_FAILURE() << "transition " << c.n << " at frame " << c.frame;
            return;
        }
        run_to_end();
    }
}

TEST_F(TransitionTest, RuleWipesFollowTheMask) {
    open_game();
    // Left half level 0, right half 200.
    build_rule_mask(99);
    fill_mask_rect(64, 48, 32, 0, 200);
    transitions.rule_graph = dxlib_create_blend_graph_from_soft_image(transitions.mask_soft_image);
    struct Case {
        int n, frame;
        uint32_t left, right;
    } cases[] = {
        {8, 1, NEW, OLD},   // border 16
        {8, 12, NEW, OLD},  // border 192, below 200
        {8, 13, NEW, NEW},  // border 208
        {5, 13, NEW, blend(0)},
    };
    for (const Case& c : cases) {
        show_old_then_new();
        start_transition(c.n);
        frames(c.frame);
        expect_near(10, 10, c.left);
        expect_near(50, 10, c.right);
        run_to_end();
    }
    // At border 48 a mask level of 80 is half drawn over the soft edge of 65 levels and
    // fully drawn over the hard edge.
    fill_mask_rect(32, 0, 64, 48, 80);
    dxlib_delete_graph(transitions.rule_graph);
    transitions.rule_graph = dxlib_create_blend_graph_from_soft_image(transitions.mask_soft_image);
    for (auto [n, right] : {std::pair{5, blend(32 * 255 / 65)}, std::pair{8, OLD}}) {
        show_old_then_new();
        start_transition(n);
        frames(3);
        expect_near(50, 10, right);
        expect_near(10, 10, NEW);
        run_to_end();
    }

    // Kinds 14-24 build their own mask: pattern 1 opens columns 0 and 63 first.
    show_old_then_new();
    start_transition(14);
    frames(1);  // border 8
    expect_near(0, 5, NEW);
    expect_near(63, 5, NEW);
    expect_near(30, 5, OLD);
    EXPECT_NE(transitions.rule_graph, -1);
}

TEST_F(TransitionTest, CaptureOnlyKeepsThePictureFromBeforeAllChanges) {
    open_game();
    set_background("SF00", -1);
    draw_screen();
    start_transition(0);
    EXPECT_EQ(script_state.step_again, 1);
    EXPECT_EQ(transitions.effect_running, 0);
    EXPECT_NE(transitions.capture, -1);
    // A frame drawn in between does not replace the pending capture.
    set_background("S0F0", -1);
    draw_screen();
    set_background("S00F", -1);
    start_transition(1);
    EXPECT_EQ(script_state.step_again, 0);
    frames(1);
    expect_near(5, 5, blend(223));
    run_to_end();

    // Transition 4 abandons the pending capture: the next one takes its own.
    set_background("S0F0", -1);
    draw_screen();
    start_transition(0);
    set_background("SF00", -1);
    draw_screen();
    start_transition(4);
    EXPECT_EQ(script_state.step_again, 0);
    EXPECT_EQ(transitions.effect_running, 0);
    set_background("S00F", -1);
    start_transition(1);
    frames(1);
    expect_near(5, 5, blend(223));
    run_to_end();
}

TEST_F(TransitionTest, NamedMaskFadeUsesTheEarlierCapture) {
    add_png("pictures/MSK.png", kW, kH,
            [](int x, int) { return x < kW / 2 ? 0xFF000000u : 0xFFFFFFFFu; });
    open_game();
    set_background("SF00", -1);
    draw_screen();
    start_transition(0);
    set_background("S00F", -1);
    draw_screen();
    load_rule_mask(170, "MSK");
    EXPECT_EQ(command_state.mask_name, "MSK");
    EXPECT_EQ(transitions.effect_running, 2);
    frames(1);  // border 255 - 153 x 255 / 170 = 26
    expect_near(10, 10, NEW);
    expect_near(50, 10, OLD);
    EXPECT_EQ(run_to_end(), 9);  // ends in the frame that reaches exactly 0

    // No time, or a mask that is not there: no division, and the fade ends all the same.
    load_rule_mask(0, "MSK");
    EXPECT_EQ(transitions.effect_running, 0);
    EXPECT_EQ(transitions.kind, 0);
    load_rule_mask(-40, "MSK");
    EXPECT_EQ(transitions.effect_running, 0);
    load_rule_mask(40, "NONE");
    EXPECT_EQ(transitions.rule_graph, -1);
    EXPECT_EQ(run_to_end(), 3);
}

TEST_F(TransitionTest, SkippingAndFullEffects) {
    open_game();
    struct Case {
        int skip, fast, full, effect;
    } cases[] = {
        {0, 0, 0, 2}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 1, 1}, {0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        show_old_then_new();
        message_text.skip_active = c.skip;
        setting(SETTING_FAST_EFFECTS) = c.fast;
        system_word(S_FULL_EFFECTS) = c.full;
        system_word(S_TRANSITION_CUT) = 1;
        start_transition(3);
        EXPECT_EQ(transitions.effect_running, c.effect);
        // Nothing started leaves the cut word and the screen as they were.
        EXPECT_EQ(system_word(S_TRANSITION_CUT), c.effect == 0 ? 1 : 0);
        EXPECT_EQ(run_to_end(), c.effect == 0 ? 0 : 64);
        // A capture-only start is dropped as well.
        start_transition(0);
        EXPECT_EQ(script_state.step_again, c.effect == 0 ? 0 : 1);
        script_state.step_again = 0;
        end_transition();
    }
}

TEST_F(TransitionTest, AClickCutsOnlyATransitionThatMayBeCut) {
    open_game();
    reset_input();
    inject_mouse_move(20, 20);
    poll_input();
    for (int full : {0, 1}) {
        system_word(S_FULL_EFFECTS) = full;
        show_old_then_new();
        system_word(S_WIPE_SPEED) = 2;
        start_transition(3);
        frames(2);
        inject_mouse_button(kMouseLeft, true);
        poll_input();
        inject_mouse_button(kMouseLeft, false);
        poll_input();
        if (full == 0) {
            EXPECT_EQ(transitions.effect_running, 0);
            EXPECT_EQ(transitions.kind, 0);
            EXPECT_EQ(transitions.capture, -1);
            EXPECT_EQ(system_word(S_TRANSITION_CUT), 1);
            EXPECT_EQ(system_word(S_WIPE_SPEED), 0);
            frames(1);
            EXPECT_EQ(at(5, 5), NEW);
        } else {
            EXPECT_EQ(transitions.effect_running, 1);
            EXPECT_EQ(system_word(S_TRANSITION_CUT), 0);
            EXPECT_EQ(run_to_end(), 62);
        }
    }
}

TEST_F(TransitionTest, CaptureTakesTheGameAreaOfALetterboxedScreen) {
    open_game(80, 56);
    frame_state.letterbox_x = 8;
    frame_state.letterbox_y = 4;
    show_old_then_new();
    start_transition(11);
    frames(1);
    expect_near(8 + 30, 4 + 5, OLD);
    expect_near(8 + 31, 4 + 5, NEW);
    expect_near(8 + 63, 4 + 47, OLD);
    EXPECT_EQ(at(72, 30), 0u);
    EXPECT_EQ(at(3, 30), 0u);
}

TEST_F(TransitionTest, WaitingDrawsFramesUntilTheTransitionEnds) {
    open_game();
    show_old_then_new();
    start_transition(130);
    const int32_t before = frame_state.frame_counter;
    wait_transition_end();
    EXPECT_EQ(frame_state.frame_counter - before, 18);
    EXPECT_EQ(at(5, 5), NEW);
    // A flag nothing will clear does not hold the wait for ever.
    transitions.effect_running = 2;
    wait_transition_end();
    EXPECT_EQ(frame_state.frame_counter - before, 18);
}

TEST_F(TransitionTest, BuiltInPatterns) {
    open_game();
    auto level = [](int x, int y) {
        int w = 0, h = 0;
        dxlib_get_soft_image_size(transitions.mask_soft_image, &w, &h);
        return int{dxlib_get_soft_image_pixels(transitions.mask_soft_image)[y * w + x]};
    };
    struct Probe {
        int x, y, level;
    };
    struct Case {
        int pattern;
        std::vector<Probe> probes;
    } cases[] = {
        // Even rows sweep down, odd rows up.
        {0, {{5, 0, 0}, {5, 47, 0}, {5, 2, 10}, {5, 45, 10}, {5, 46, 244}, {5, 1, 244}}},
        {1, {{0, 5, 0}, {63, 5, 0}, {2, 5, 7}, {61, 5, 7}, {62, 5, 247}, {1, 5, 247}}},
        // Two tiles in the first tile row; rows below 40 stay 0.
        {8, {{10, 10, 0}, {45, 10, 127}, {63, 39, 127}, {45, 42, 0}}},
        {9, {{5, 5, 0}, {63, 47, 0}}},  // narrower than 255: no strips
        {42, {{5, 5, 0}}},
    };
    for (const Case& c : cases) {
        build_rule_mask(c.pattern);
        for (const Probe& p : c.probes)
            EXPECT_EQ(level(p.x, p.y), p.level)
                << "pattern " << c.pattern << " at " << p.x << "," << p.y;
    }

    // Random patterns: every pixel, block or row one draw of the generator, in order.
    seed_random(3);
    const int a = next_random() & 255, b = next_random() & 255;
    seed_random(3);
    build_rule_mask(2);
    EXPECT_EQ(level(0, 0), a);
    EXPECT_EQ(level(1, 0), b);
    seed_random(3);
    build_rule_mask(3);
    EXPECT_EQ(level(3, 3), a);
    EXPECT_EQ(level(4, 0), b);
    seed_random(3);
    build_rule_mask(7);
    EXPECT_EQ(level(63, 0), a);
    EXPECT_EQ(level(0, 1), b);
    seed_random(3);
    build_rule_mask(5);
    EXPECT_EQ(level(63, 47), a);

    // A ramp of 2-pixel strips on a 510-pixel game.
    frame_state.game_width = 510;
    frame_state.game_height = 2;
    build_rule_mask(9);
    EXPECT_EQ(level(1, 1), 0);
    EXPECT_EQ(level(2, 1), 1);
    EXPECT_EQ(level(509, 0), 254);
}

TEST_F(TransitionTest, MaskDrawingClipsAndDrawsStraightLinesOnly) {
    open_game();
    build_rule_mask(99);
    auto level = [](int x, int y) {
        return int{dxlib_get_soft_image_pixels(transitions.mask_soft_image)[y * kW + x]};
    };
    fill_mask_rect(70, 50, 60, -5, 9);  // corners reversed, clipped
    EXPECT_EQ(level(60, 0), 9);
    EXPECT_EQ(level(63, 47), 9);
    EXPECT_EQ(level(59, 0), 0);
    draw_mask_line(10, 3, 0, 3, 4);  // the far end excluded
    EXPECT_EQ(level(0, 3), 4);
    EXPECT_EQ(level(9, 3), 4);
    EXPECT_EQ(level(10, 3), 0);
    draw_mask_line(20, 9, 20, 5, 6);
    EXPECT_EQ(level(20, 5), 6);
    EXPECT_EQ(level(20, 9), 0);
    draw_mask_line(0, 0, 5, 5, 8);  // diagonal: nothing
    draw_mask_line(0, 48, 10, 48, 8);
    draw_mask_line(-1, 0, -1, 10, 8);
    EXPECT_EQ(level(0, 0), 0);
    EXPECT_EQ(level(2, 2), 0);
}

}  // namespace
}  // namespace vesk
