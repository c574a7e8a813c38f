/*
 * Drives the frame loop through a headless kit whose virtual clock moves 16 ms for each frame, and
 * checks how frames are counted and what holds the script back. Each test loads a one-file story
 * from source lines, sets the shared engine globals (frame_state, frame_loop, script_state,
 * message_text, screen and panel state) by hand, and then runs single frames or whole loop passes.
 * A story variable set by the script, read through v, shows whether the game step ran in a given
 * frame. Tests that loop over several setups call SetUp again, so each case starts from reset
 * engine state and input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "compiled_story.h"
#include "platform/graphs.h"
#include "platform/input.h"
#include "platform/kit.h"
#include "scene/message_text.h"
#include "scene/objects.h"
#include "scene/transitions.h"
#include "screens/panels.h"
#include "screens/system_menu.h"
#include "script/calls.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/engine_state.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "test_support.h"

namespace vesk {
namespace {

struct FrameLoop : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(test::start_headless_kit(), 0);
        reset_engine_state();
        reset_input();
        // Adventure mode is the mode in which a frame with nothing holding it runs the script; the
        // cases below change it to show what holds the step.
        frame_loop.game_mode = GAME_MODE_ADVENTURE;
    }
    void TearDown() override { dxlib_end(); }

    // A frame step at a steady 16 ms a frame (or as set in frame_state.skipped_frames).
    static void step() {
        frame_state.frame_start = dxlib_get_now_count();
        run_frame();
    }
    // v reads a story variable; V1 and V2 mark which script lines have run.
    static int32_t v(int n) { return read_variable(n); }
};

TEST_F(FrameLoop, SkippedFrames) {
    struct Case {
        int32_t elapsed, skipped;
    } cases[] = {{0, 0},   {15, 0},  {16, 1},  {47, 2}, {48, 3},
                 {143, 8}, {144, 0}, {500, 0}, {-16, 0}};
    // The expected count is elapsed / 16, truncated, from 0 to 143 ms (47 gives 2, 143 gives 8);
    // at 144 ms or more, and for negative times, it is 0 rather than a larger count.
    for (const Case& c : cases)
        EXPECT_EQ(skipped_frames_for(c.elapsed), c.skipped) << c.elapsed;
}

TEST_F(FrameLoop, PassesCountFramesOnTheVirtualClock) {
    // A long sleep keeps the script idle through these passes, which use only 48 of its 1000 ms.
    ASSERT_TRUE(test::load_source({"@SLEEP 1000"}, 0, "STORY"));
    const int32_t start = dxlib_get_now_count();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(run_frame_loop_pass(), 0);
    EXPECT_EQ(frame_state.frame_counter, 3);
    EXPECT_EQ(frame_state.skipped_frames, 0);
    // Three passes at 16 ms each move the virtual clock 48 ms, and no frame is lost.
    EXPECT_EQ(dxlib_get_now_count() - start, 48);

    frame_state.frame_counter = INT32_MAX;
    EXPECT_EQ(run_frame_loop_pass(), 0);
    // The counter wraps from INT32_MAX to 0 instead of going negative.
    EXPECT_EQ(frame_state.frame_counter, 0);
    // A small known count lets the closed-window pass show that the counter is left untouched.
    frame_state.frame_counter = 3;

    request_kit_close();
    EXPECT_EQ(run_frame_loop_pass(), 1);
    EXPECT_EQ(frame_state.frame_counter, 3);  // a closed window ends the loop before the count
}

TEST_F(FrameLoop, WaitTimerHoldsTheScript) {
    // The script sets V1, sleeps for 100 ms, then sets V2.
    ASSERT_TRUE(test::load_source({"!V1=1", "@SLEEP 100", "!V2=1"}, 0, "STORY"));
    step();
    EXPECT_EQ(v(1), 1);
    // The sleep runs in the first step and sets the timer, which is not reduced in the frame that
    // set it.
    EXPECT_EQ(frame_loop.wait_timer_ms, 100);
    // Each later step takes 16 ms off and clamps at 0: 100 − 6 × 16 = 4, then 4 − 16 gives 0, not
    // −12.
    const int32_t left[] = {84, 68, 52, 36, 20, 4, 0};
    for (int32_t expected : left) {
        step();
        EXPECT_EQ(frame_loop.wait_timer_ms, expected);
        EXPECT_EQ(v(2), 0);  // also the step that reaches 0 runs nothing else
    }
    // Only the step after the one that reached 0 runs the next line.
    step();
    EXPECT_EQ(v(2), 1);

    // A frame that lost three frames takes 64 ms off.
    frame_loop.wait_timer_ms = 100;
    frame_state.skipped_frames = 3;
    step();
    // The loss counts the frame itself plus the three skipped: 16 × (1 + 3) = 64.
    EXPECT_EQ(frame_loop.wait_timer_ms, 36);
    // A negative timer is also clamped to 0 by one step.
    frame_loop.wait_timer_ms = -5;
    step();
    EXPECT_EQ(frame_loop.wait_timer_ms, 0);
}

TEST_F(FrameLoop, WhatHoldsTheGameStep) {
    struct Case {
        const char* what;
        void (*set)();
        bool runs;
    } cases[] = {
        {"nothing", [] {}, true},
        {"transition", [] { transitions.effect_running = 2; }, false},
        {"panel", [] { panel_state.panel_kind = PANEL_EXIT; }, false},
        {"backlog", [] { screen_state.overlay_screen = OVERLAY_BACKLOG; }, false},
        {"settings", [] { screen_state.overlay_screen = OVERLAY_SETTINGS; }, false},
        {"window hidden", [] { screen_state.overlay_screen = OVERLAY_WINDOW_HIDDEN; }, false},
        {"full-screen picture", [] { screen_state.overlay_screen = OVERLAY_PANIC_PICTURE; }, true},
        {"stopped", [] { frame_loop.game_mode = GAME_MODE_STOPPED; }, false},
        {"choice list", [] { frame_loop.game_mode = GAME_MODE_CHOICE; }, false},
    };
    for (const auto& c : cases) {
        // SetUp runs again for each case, so what the previous case set is cleared first.
        SetUp();
        ASSERT_TRUE(test::load_source({"!V1=1"}, 0, "STORY"));
        // The setter runs after the load, so the load cannot undo it.
        c.set();
        step();
        // V1 is 1 only if the game step ran the script in this single frame.
        EXPECT_EQ(v(1), c.runs ? 1 : 0) << c.what;
    }
}

TEST_F(FrameLoop, ClickWaitsEndBySkipOrAutoMode) {
    // Skipping ends both click waits at once and the script goes on in the same frame.
    for (int32_t wait : {WAIT_CLICK_END_PAGE, WAIT_CLICK}) {
        SetUp();
        ASSERT_TRUE(test::load_source({"!V1=1"}, 0, "STORY"));
        script_state.wait_state = wait;
        message_text.skip_active = 1;
        step();
        EXPECT_EQ(script_state.wait_state, WAIT_NONE);
        EXPECT_EQ(v(1), 1);
    }

    SetUp();
    ASSERT_TRUE(test::load_source({"!V1=1"}, 0, "STORY"));
    script_state.wait_state = WAIT_CLICK_END_PAGE;
    message_text.auto_mode = 1;
    // auto_wait_frames counts down once per frame, so from 2 the wait ends in the second frame.
    message_text.auto_wait_frames = 2;
    step();
    EXPECT_EQ(script_state.wait_state, WAIT_CLICK_END_PAGE);
    EXPECT_EQ(message_text.auto_wait_frames, 1);
    step();
    EXPECT_EQ(script_state.wait_state, WAIT_NONE);
    EXPECT_EQ(v(1), 0);  // the wait ended; the script runs from the next frame
    step();
    EXPECT_EQ(v(1), 1);

    // Without auto mode a click wait stays.
    SetUp();
    // No script is loaded here; this part only checks that auto_wait_frames without auto_mode
    // leaves WAIT_CLICK in place.
    script_state.wait_state = WAIT_CLICK;
    message_text.auto_wait_frames = 1;
    step();
    EXPECT_EQ(script_state.wait_state, WAIT_CLICK);
}

// A click wait inside a text holds the rest of the text until it ends: by a click, or in auto
// mode after its own wait, and then the page ends after the wait of the whole text.
TEST_F(FrameLoop, ClickWaitInsideATextHoldsTheRestUntilItEnds) {
    const std::string a = "\x82\xa0", i = "\x82\xa2";
    // Mode 0 is no auto mode; for the other values the auto wait grows with mode + 1.
    for (int32_t mode : {0, 1, 2, 4, 8, 16}) {
        SCOPED_TRACE(mode);
        SetUp();
        // The text line holds a click-wait tag [=] between a and i + i; V1, set on the next line,
        // shows that the whole text and its page wait finished.
        ASSERT_TRUE(test::load_source({a + "[=]" + i + i, "!V1=1"}, 0, "STORY"));
        message_text.chars_per_frame = 2;
        message_text.auto_mode = mode;
        // At most 10 steps bring the text output to the tag, which sets WAIT_CLICK.
        for (int f = 0; f < 10 && script_state.wait_state != WAIT_CLICK; ++f)
            step();
        ASSERT_EQ(script_state.wait_state, WAIT_CLICK);
        // This is the position just after the tag; no later character may be shown while the wait
        // holds.
        const int32_t after_tag = message_text.text_position;

        int frames = 0;
        bool held = true;
        // The 300-frame cap is above the longest auto wait expected, 6 × 17 = 102 frames.
        while (script_state.wait_state == WAIT_CLICK && frames < 300) {
            held = held && message_text.text_position == after_tag;
            step();
            ++frames;
        }
        EXPECT_TRUE(held);
        if (mode == 0) {
            EXPECT_EQ(script_state.wait_state, WAIT_CLICK);
            script_state.wait_state = WAIT_NONE;  // the click
        } else {
            // 20 / 15 is integer division, so each auto wait lasts (1 + 5) × (mode + 1) frames: 12
            // for mode 1 and 102 for mode 16.
            EXPECT_EQ(frames, (20 / 15 + 5) * (mode + 1));
        }
        // Mode 0 also ends the page wait by hand, as a click would; the auto modes end it on their
        // own.
        for (int f = 0; f < 400 && v(1) == 0; ++f) {
            step();
            if (mode == 0 && script_state.wait_state == WAIT_CLICK_END_PAGE)
                script_state.wait_state = WAIT_NONE;
        }
        EXPECT_GT(message_text.text_position, after_tag);
        EXPECT_EQ(v(1), 1);
    }
}

TEST_F(FrameLoop, BlockingFrameDrawsAndFlipsWithoutCounting) {
    const int32_t start = dxlib_get_now_count();
    // A blocking frame returns 0 and moves the clock one 16 ms frame, but it does not count the
    // frame.
    EXPECT_EQ(run_blocking_frame(), 0);
    EXPECT_EQ(frame_state.frame_counter, 0);
    EXPECT_EQ(dxlib_get_now_count() - start, 16);
}

TEST_F(FrameLoop, ResetToAdventureMode) {
    // Each value is first set away from its default, so each expectation shows that the reset
    // cleared it.
    frame_loop.game_mode = GAME_MODE_CLICK_MAP;
    screen_state.overlay_screen = OVERLAY_WINDOW_HIDDEN;
    script_state.wait_state = WAIT_CLICK;
    script_state.step_again = 1;
    script_state.choice_cancel_pc = 40;
    write_variable(V_SCREEN_RESULT, 3);
    for (int w : {S_COLOUR_FILTER, S_FORCED_AUTO_SPEED, S_WINDOW_SHOWN, S_MARK_READ_FIRST})
        system_word(w) = 9;
    system_word(S_SAVING_MODE) = 2;
    system_word(S_WINDOW_LAYOUT) = 2;
    face_picture.text_shift = 40;  // a face moved the text
    reset_to_adventure_mode();
    EXPECT_EQ(face_picture.text_shift, 0);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_NONE);
    EXPECT_EQ(script_state.wait_state, WAIT_NONE);
    EXPECT_EQ(script_state.step_again, 0);
    EXPECT_EQ(script_state.choice_cancel_pc, 0);
    EXPECT_EQ(v(V_SCREEN_RESULT), 0);
    for (int w : {S_COLOUR_FILTER, S_FORCED_AUTO_SPEED, S_WINDOW_SHOWN, S_MARK_READ_FIRST})
        EXPECT_EQ(system_word(w), 0) << w;
    // -1 makes the normal layout apply again, which then leaves 0 there.
    EXPECT_TRUE(system_word(S_WINDOW_LAYOUT) == -1 || system_word(S_WINDOW_LAYOUT) == 0)
        << system_word(S_WINDOW_LAYOUT);
    EXPECT_EQ(system_word(S_SAVING_MODE), 0);

    // The staff roll and a stopped story stay; the full-screen picture stays open.
    for (int32_t mode : {GAME_MODE_ROLL, GAME_MODE_STOPPED}) {
        // In the roll and stopped modes, both the mode and a panic-picture overlay survive the
        // reset.
        frame_loop.game_mode = mode;
        screen_state.overlay_screen = OVERLAY_PANIC_PICTURE;
        reset_to_adventure_mode();
        EXPECT_EQ(frame_loop.game_mode, mode);
        EXPECT_EQ(screen_state.overlay_screen, OVERLAY_PANIC_PICTURE);
    }
}

}  // namespace
}  // namespace vesk
