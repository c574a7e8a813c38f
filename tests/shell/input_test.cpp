#include "shell/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphs.h"
#include "platform/input.h"
#include "platform/kit.h"
#include "platform/registry.h"
#include "platform/soft_image.h"
#include "platform/window_menu.h"
#include "scene/message_text.h"
#include "scene/renderer.h"
#include "scene/transitions.h"
#include "screens/panels.h"
#include "screens/system_menu.h"
#include "script/calls.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/diagnostics.h"
#include "shell/engine_state.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "shell/screen_modes.h"
#include "test_support.h"

namespace vesk {
namespace {

// A 640 x 480 game in a window, a story running in the adventure mode, the mouse inside.
struct InputTest : ::testing::Test {
    void SetUp() override {
        set_registry_file(registry_dir.file("registry.ini"));
        ASSERT_EQ(test::start_headless_kit(640, 480), 0);
        reset_input();
        reset_engine_state();
        config.settings_registry_key = "Game";
        config.settings_registry_section = "Window";
        window_menu_state = WindowMenuState{};
        frame_state.game_width = frame_state.display_width = 640;
        frame_state.game_height = frame_state.display_height = 480;
        frame_state.desktop_width = 1920;
        frame_state.desktop_height = 1080;
        frame_state.frame_counter = 1;
        frame_loop.game_mode = GAME_MODE_ADVENTURE;
        system_word(S_SAVING_MODE) = 1;
        build_window_menu(1);
        inject_mouse_move(100, 100);
        poll();
    }
    void TearDown() override {
        dxlib_end();
        set_registry_file("");
        set_report_observer(nullptr);
    }
    // One poll as a frame runs it; the frame counter steps like the loop's.
    bool poll() {
        bool consumed = poll_input();
        ++frame_state.frame_counter;
        return consumed;
    }
    bool tap_key(int code) {
        inject_key(code, true);
        bool consumed = poll();
        inject_key(code, false);
        poll();
        return consumed;
    }
    void click(int bits) {
        inject_mouse_button(bits, true);
        poll();
        inject_mouse_button(bits, false);
        poll();
    }
    bool has_item(std::string_view name) {
        for (const MenuItem& m : window_menu_state.items)
            if (m.name == name) return true;
        return false;
    }
    test::TempDir registry_dir;
};

TEST_F(InputTest, TwoKeysInOneFrameRunOnlyTheLowerWhenItIsConsumed) {
    // W (0x11) maximises; the Ctrl press (0x1D) of the same frame is lost for good.
    inject_key(kKeyW, true);
    inject_key(kKeyLeftControl, true);
    EXPECT_TRUE(poll());
    EXPECT_EQ(config.screen_mode, SCREEN_MODE_MAXIMIZED);
    EXPECT_EQ(message_text.skip_active, 0);
    EXPECT_FALSE(poll());
    EXPECT_EQ(message_text.skip_active, 0);

    // With W locked it is not consumed, and the poll goes on to Ctrl.
    inject_key(kKeyW, false);
    inject_key(kKeyLeftControl, false);
    poll();
    config.key_lock_flags[0] = 1;
    inject_key(kKeyW, true);
    inject_key(kKeyLeftControl, true);
    EXPECT_TRUE(poll());
    EXPECT_EQ(config.screen_mode, SCREEN_MODE_MAXIMIZED);
    EXPECT_EQ(message_text.skip_active, 1);
    EXPECT_EQ(message_text.ctrl_skip, 1);
}

TEST_F(InputTest, LockFlagsAndConditionsLetThePollGoOn) {
    struct Case {
        int key;
        int lock;       // key_lock_flags entry set, -1 none
        int saving;     // S1
        bool consumed;  // whether the Ctrl pressed with it is lost
    };
    const Case cases[] = {
        {kKeyS, -1, 1, true},      {kKeyS, 1, 1, false},    {kKeyS, -1, 2, false},
        {kKeyL, -1, 0, true},      {kKeyL, 1, 1, false},    {kKeyA, -1, 1, true},
        {kKeyA, 2, 1, false},      {kKeyA, -1, 0, false},   {kKeyR, -1, 1, true},
        {kKeyR, 3, 1, false},      {kKeyBack, -1, 1, true}, {kKeyBack, -1, 0, false},
        {kKeyEscape, -1, 0, true},  // Esc and Enter always run their click
        {kKeyReturn, -1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " lock " << c.lock);
        for (int32_t& f : config.key_lock_flags)
            f = 0;
        if (c.lock >= 0) config.key_lock_flags[c.lock] = 1;
        system_word(S_SAVING_MODE) = c.saving;
        message_text.skip_active = 0;
        inject_key(c.key, true);
        inject_key(kKeyRightControl, true);  // 0x9D: after every key of the table
        poll();
        EXPECT_EQ(message_text.skip_active, c.consumed ? 0 : 1);
        inject_key(c.key, false);
        inject_key(kKeyRightControl, false);
        poll();
        EXPECT_EQ(message_text.skip_active, 0);
    }
}

TEST_F(InputTest, EscAndEnterActAsRightAndLeftClicks) {
    // A right-click action the system menu does not know, so the press reaches the story.
    setting(SETTING_RIGHT_CLICK_ACTION) = 5;
    // Each row: the state before, then what a click and its key do to it.
    struct Case {
        int bits;
        int key;
    };
    const Case inputs[] = {
        {kMouseLeft, 0}, {0, kKeyReturn}, {0, kKeyNumpadEnter}, {kMouseRight, 0}, {0, kKeyEscape}};
    for (const Case& in : inputs) {
        SCOPED_TRACE(testing::Message() << "bits " << in.bits << " key " << in.key);
        auto press = [&] {
            if (in.key != 0)
                tap_key(in.key);
            else
                click(in.bits);
        };
        const bool left =
            in.bits == kMouseLeft || in.key == kKeyReturn || in.key == kKeyNumpadEnter;
        // A click wait ends only for the left button.
        script_state.wait_state = WAIT_CLICK;
        press();
        EXPECT_EQ(script_state.wait_state, left ? WAIT_NONE : WAIT_CLICK);
        // Skipping ends with either.
        script_state.wait_state = WAIT_CLICK;
        message_text.skip_active = message_text.skip_toggle = 1;
        press();
        EXPECT_EQ(message_text.skip_active, 0);
        EXPECT_EQ(message_text.skip_toggle, 0);
        EXPECT_EQ(script_state.wait_state, WAIT_CLICK);
        // The hidden window comes back with either.
        screen_state.overlay_screen = OVERLAY_WINDOW_HIDDEN;
        press();
        EXPECT_EQ(screen_state.overlay_screen, OVERLAY_NONE);
        // A script wait is cut unless effects run in full.
        frame_loop.wait_timer_ms = 500;
        system_word(S_FULL_EFFECTS) = 1;
        script_state.wait_state = WAIT_VOICE;
        press();
        EXPECT_EQ(frame_loop.wait_timer_ms, 500);
        system_word(S_FULL_EFFECTS) = 0;
        press();
        EXPECT_EQ(frame_loop.wait_timer_ms, 0);
    }
}

TEST_F(InputTest, CtrlSkipsWhileHeldAndItsReleaseWorksDuringNameEntry) {
    inject_key(kKeyLeftControl, true);
    EXPECT_TRUE(poll());
    EXPECT_EQ(message_text.skip_active, 1);
    EXPECT_EQ(message_text.ctrl_skip, 1);
    EXPECT_FALSE(poll());  // held: no new edge
    EXPECT_EQ(message_text.skip_active, 1);

    panel_state.panel_kind = PANEL_NAME_ENTRY;
    inject_key(kKeyLeftControl, false);
    EXPECT_TRUE(poll());
    EXPECT_EQ(message_text.skip_active, 0);
    EXPECT_EQ(message_text.ctrl_skip, 0);

    // No shortcut acts during name entry: Ctrl is swallowed, W changes nothing.
    inject_key(kKeyRightControl, true);
    EXPECT_TRUE(poll());
    EXPECT_EQ(message_text.skip_active, 0);
    EXPECT_TRUE(tap_key(kKeyW));
    EXPECT_EQ(config.screen_mode, SCREEN_MODE_WINDOW);
}

TEST_F(InputTest, MouseMovesAreReportedWhenTheMouseMovesAndEveryEighthFrame) {
    std::vector<int32_t> reported;
    frame_state.frame_counter = 1;
    for (int i = 0; i < 16; ++i) {
        int before = input_poll.mouse_move_reports;
        if (i == 3) inject_mouse_move(120, 90);
        poll();
        if (input_poll.mouse_move_reports != before)
            reported.push_back(frame_state.frame_counter - 1);
    }
    EXPECT_EQ(reported, (std::vector<int32_t>{4, 8, 16}));
    EXPECT_EQ(frame_state.mouse_x, 120);
    EXPECT_EQ(frame_state.mouse_y, 90);

    // Positions are game positions: the letterbox offset is taken off the raw position.
    frame_state.letterbox_x = 10;
    frame_state.letterbox_y = 20;
    poll();
    EXPECT_EQ(frame_state.raw_mouse_x, 120);
    EXPECT_EQ(frame_state.mouse_x, 110);
    EXPECT_EQ(frame_state.mouse_y, 70);
}

TEST_F(InputTest, WheelCases) {
    struct Case {
        const char* what;
        int32_t wheel;
        int32_t game_mode;
        int32_t saving;
        int32_t overlay;
        int32_t panel;
        int32_t output_state;
        int32_t wait_state;
        int32_t mouse_x;
        bool consumed;
        int32_t wait_after;
        int32_t output_after;
    };
    const Case cases[] = {
        {"panel open", -1, 1, 0, 0, PANEL_EXIT, 0, WAIT_CLICK, 100, true, WAIT_CLICK, 0},
        {"viewer", 1, GAME_MODE_VIEWER, 0, 0, 0, 0, 0, 100, true, 0, 0},
        {"no story", -1, 1, 0, 0, 0, 0, WAIT_CLICK, 100, false, WAIT_CLICK, 0},
        {"backlog", 1, 1, 1, OVERLAY_BACKLOG, 0, 0, 0, 100, true, 0, 0},
        {"settings", -1, 1, 1, OVERLAY_SETTINGS, 0, 0, WAIT_CLICK, 100, false, WAIT_CLICK, 0},
        {"hidden window", -1, 1, 1, OVERLAY_WINDOW_HIDDEN, 0, 0, WAIT_CLICK, 100, false, WAIT_CLICK,
         0},
        {"toward: click wait", -1, 1, 1, 0, 0, 0, WAIT_CLICK, 100, true, WAIT_NONE, 0},
        {"toward: page wait", -1, 2, 1, 0, 0, 0, WAIT_CLICK_END_PAGE, 100, true, WAIT_NONE, 0},
        {"toward: typing", -1, 1, 1, 0, 0, 1, WAIT_NONE, 100, true, WAIT_NONE, 2},
        {"toward: voice wait", -1, 1, 1, 0, 0, 0, WAIT_VOICE, 100, true, WAIT_VOICE, 0},
        {"toward: panic picture", -1, 1, 1, OVERLAY_PANIC_PICTURE, 0, 0, WAIT_CLICK, 100, true,
         WAIT_NONE, 0},
        {"away: idle", 1, 3, 1, 0, 0, 0, WAIT_CLICK, 100, true, WAIT_CLICK, 0},
        {"away: typing", 1, 1, 1, 0, 0, 1, WAIT_NONE, 100, false, WAIT_NONE, 1},
        {"outside the game", -1, 1, 1, 0, 0, 0, WAIT_CLICK, 700, false, WAIT_CLICK, 0},
        {"map", 1, GAME_MODE_MAP, 1, 0, 0, 0, 0, 100, true, 0, 0},
        {"staff roll", 1, GAME_MODE_ROLL, 1, 0, 0, 0, 0, 100, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame_loop.game_mode = c.game_mode;
        system_word(S_SAVING_MODE) = c.saving;
        screen_state.overlay_screen = c.overlay;
        panel_state.panel_kind = c.panel;
        message_text.output_state = c.output_state;
        script_state.wait_state = c.wait_state;
        frame_state.mouse_x = c.mouse_x;
        frame_state.wheel = c.wheel;
        EXPECT_EQ(on_mouse_wheel(), c.consumed);
        EXPECT_EQ(script_state.wait_state, c.wait_after);
        EXPECT_EQ(message_text.output_state, c.output_after);
    }

    // Through the poll: an unconsumed wheel lets the keys of the frame act; Up and Down are
    // the wheel's keys.
    frame_loop.game_mode = GAME_MODE_ADVENTURE;
    panel_state.panel_kind = PANEL_NONE;
    screen_state.overlay_screen = OVERLAY_NONE;
    frame_state.mouse_x = 100;
    message_text.output_state = 1;
    inject_mouse_wheel(1);
    inject_key(kKeyLeftControl, true);
    EXPECT_TRUE(poll());
    EXPECT_EQ(frame_state.wheel, 1);
    EXPECT_EQ(message_text.skip_active, 1);
    message_text.output_state = 0;
    script_state.wait_state = WAIT_CLICK;
    EXPECT_TRUE(tap_key(kKeyDown));
    EXPECT_EQ(frame_state.wheel, 0);  // read again by the next poll
    EXPECT_EQ(script_state.wait_state, WAIT_NONE);
    config.key_lock_flags[4] = 1;
    script_state.wait_state = WAIT_CLICK;
    EXPECT_FALSE(tap_key(kKeyDown));
    EXPECT_EQ(script_state.wait_state, WAIT_CLICK);
}

TEST_F(InputTest, AClickDuringAMovieStopsItAndIsNotConsumed) {
    int32_t image = dxlib_make_soft_image(8, 8);
    renderer.movie_graph = dxlib_create_graph_from_soft_image(image);
    dxlib_delete_soft_image(image);
    ASSERT_NE(renderer.movie_graph, -1);
    const int32_t graph = renderer.movie_graph;
    transitions.effect_running = 1;
    script_state.wait_state = WAIT_CLICK;
    const int t0 = dxlib_get_now_count();
    inject_mouse_button(kMouseLeft, true);
    inject_key(kKeyLeftControl, true);
    EXPECT_TRUE(poll());  // consumed by Ctrl, not by the click
    EXPECT_EQ(renderer.movie_graph, -1);
    EXPECT_EQ(transitions.effect_running, 0);
    EXPECT_EQ(dxlib_get_graph_size(graph, nullptr, nullptr), -1);  // deleted
    EXPECT_GE(dxlib_get_now_count() - t0, 200);
    EXPECT_EQ(message_text.skip_active, 1);
    EXPECT_EQ(script_state.wait_state, WAIT_CLICK);  // the click did not reach the text

    // A transition a click cuts takes the click.
    inject_mouse_button(kMouseLeft, false);
    poll();
    message_text.skip_active = 0;
    transitions.effect_running = 2;
    transitions.kind = 5;
    system_word(S_WIPE_SPEED) = 3;
    inject_mouse_button(kMouseLeft, true);
    inject_key(kKeyRightControl, true);
    EXPECT_TRUE(poll());
    EXPECT_EQ(transitions.effect_running, 0);
    EXPECT_EQ(transitions.kind, 0);
    EXPECT_EQ(system_word(S_TRANSITION_CUT), 1);
    EXPECT_EQ(system_word(S_WIPE_SPEED), 0);
    EXPECT_EQ(message_text.skip_active, 0);  // the right Ctrl of that frame was not seen
    EXPECT_EQ(script_state.wait_state, WAIT_CLICK);
}

TEST_F(InputTest, StretchPolicyAndTheStandardSizeItem) {
    // Free: a larger window is accepted and offers the standard size once.
    simulate_window_resize(960, 720 + kMenuStripHeight);
    EXPECT_FALSE(poll());
    EXPECT_DOUBLE_EQ(screen_modes.window_rate, 1.5);
    EXPECT_TRUE(has_item(MENU_STANDARD_SIZE));
    simulate_window_resize(1280, 960 + kMenuStripHeight);
    poll();
    EXPECT_DOUBLE_EQ(screen_modes.window_rate, 2.0);
    int count = 0;
    for (const MenuItem& m : window_menu_state.items)
        count += m.name == MENU_STANDARD_SIZE;
    EXPECT_EQ(count, 1);

    // Choosing it removes it, restores the game size, and the frame still reads the keys.
    ASSERT_TRUE(select_menu_item(MENU_STANDARD_SIZE));
    inject_key(kKeyLeftControl, true);
    EXPECT_TRUE(poll());
    EXPECT_FALSE(has_item(MENU_STANDARD_SIZE));
    EXPECT_EQ(screen_modes.standard_size_item_shown, 0);
    EXPECT_DOUBLE_EQ(screen_modes.window_rate, 1.0);
    EXPECT_DOUBLE_EQ(dxlib_get_window_extend_rate(), 1.0);
    EXPECT_EQ(message_text.skip_active, 1);

    // No shrink: smaller snaps back, larger stays.
    config.config_slots[SLOT_WINDOW_POLICY] = WINDOW_POLICY_NO_SHRINK;
    simulate_window_resize(320, 240 + kMenuStripHeight);
    poll();
    EXPECT_DOUBLE_EQ(dxlib_get_window_extend_rate(), 1.0);
    EXPECT_DOUBLE_EQ(screen_modes.window_rate, 1.0);
    EXPECT_FALSE(has_item(MENU_STANDARD_SIZE));
    simulate_window_resize(960, 720 + kMenuStripHeight);
    poll();
    EXPECT_DOUBLE_EQ(screen_modes.window_rate, 1.5);
    EXPECT_TRUE(has_item(MENU_STANDARD_SIZE));

    // Fixed: every stretch is undone.
    config.config_slots[SLOT_WINDOW_POLICY] = WINDOW_POLICY_FIXED;
    simulate_window_resize(1280, 960 + kMenuStripHeight);
    poll();
    EXPECT_DOUBLE_EQ(dxlib_get_window_extend_rate(), 1.5);
    EXPECT_DOUBLE_EQ(screen_modes.window_rate, 1.5);
}

TEST_F(InputTest, WindowMenuChoices) {
    ASSERT_TRUE(select_menu_item(MENU_MAXIMIZE));
    EXPECT_TRUE(poll());
    EXPECT_EQ(config.screen_mode, SCREEN_MODE_MAXIMIZED);
    // W goes back to the window.
    EXPECT_TRUE(tap_key(kKeyW));
    EXPECT_EQ(config.screen_mode, SCREEN_MODE_WINDOW);
    // Loading clears the buttons the menu press left.
    frame_state.mouse_buttons = kMouseLeft;
    ASSERT_TRUE(select_menu_item(MENU_LOAD));
    EXPECT_TRUE(poll());
    EXPECT_EQ(frame_state.mouse_buttons, 0);
}

TEST_F(InputTest, ADroppedFileRunsAsAScript) {
    std::vector<std::string> reports;
    set_report_observer([&](int, std::string_view m) { reports.emplace_back(m); });
    frame_loop.game_mode = GAME_MODE_STOPPED;
    script_state.block_depth = 3;
    call_stack.call_depth = 2;
    inject_drop_file("/tmp/some.folder/OTHER.S");
    inject_drop_file("/tmp/some.folder/START2.S");
    inject_key(kKeyLeftControl, true);
    EXPECT_TRUE(poll());
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
    EXPECT_EQ(script_state.block_depth, 0);
    EXPECT_EQ(call_stack.call_depth, 0);
    EXPECT_EQ(message_text.skip_active, 0);  // the drop ended the poll
    EXPECT_EQ(dxlib_get_drag_file_num(), 0);
    // No archive holds it: the missing script is reported by its bare name.
    ASSERT_FALSE(reports.empty());
    for (const std::string& r : reports) {
        EXPECT_NE(r.find("START2"), std::string::npos);
        EXPECT_EQ(r.find("START2.S"), std::string::npos);
        EXPECT_EQ(r.find("folder"), std::string::npos);
    }

    // A drop whose name cannot be read runs nothing, but still ends the poll.
    inject_key(kKeyLeftControl, false);
    poll();  // the latched press of the last frame
    poll();  // and its release
    message_text.skip_active = message_text.ctrl_skip = 0;
    reports.clear();
    frame_loop.game_mode = GAME_MODE_CHOICE;
    script_state.wait_state = WAIT_CLICK;
    inject_drop_file("/tmp/\xf0\x9f\x98\x80.S");
    inject_key(kKeyLeftControl, true);
    EXPECT_TRUE(poll());
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_CHOICE);  // no reset, no jump
    EXPECT_EQ(script_state.wait_state, WAIT_CLICK);
    EXPECT_EQ(message_text.skip_active, 0);
    EXPECT_EQ(dxlib_get_drag_file_num(), 0);
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace vesk
