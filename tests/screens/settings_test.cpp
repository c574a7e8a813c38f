/*
 * Drives the settings overlay through open_config, hover_config, click_config, tick_config_lock,
 * draw_config and close_config on a 160 x 120 scene built from generated pictures. The tests check
 * the setting words, registry entries, script variable and save file that these calls change.
 * hover_config reads the mouse position from frame_state and recomputes config_screen.hovered, and
 * click_config acts on that value, so each click here follows a hover. The fixture points the
 * registry at a temporary file and gives every button a box on a grid, so any id can be clicked
 * through its box.
 */
#include "screens/settings.h"

#include <algorithm>
#include <string>

#include "data/saves.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "scene/scene_fixture.h"
#include "screens/font_chooser.h"
#include "screens/panels.h"
#include "screens/screen_openers.h"
#include "screens/system_definitions.h"
#include "screens/system_menu.h"
#include "shell/config.h"
#include "shell/startup.h"

namespace vesk {
namespace {

// Both colours are opaque and differ, so a pixel read back after drawing shows whether the lit or
// the unlit picture was drawn there.
constexpr uint32_t kBase = 0xFF101010u, kLit = 0xFF00C000u;
constexpr int kMirrorCode = 10;  // V10 mirrors G87

// A 160 x 120 game. Every button id has its own 4 x 4 box in a grid from y 30; the master
// volume slider (23) is 100 pixels wide at the top, with arrow boxes at both ends.
struct SettingsTest : test::SceneTest {
    test::TempDir saves;
    void SetUp() override {
        SceneTest::SetUp();
        set_registry_file(saves.file("registry.ini"));
        config.settings_registry_key = "Game";
        config.settings_registry_section = "TEST";
        shell.save_folder = saves.path();
        // Twenty columns 8 pixels apart and rows 6 apart: id 83 gets x 24, y 30 + 4 * 6 = 54, a
        // box from (24, 54) to (28, 58).
        for (int id = 0; id < CONFIG_BUTTON_COUNT; ++id) {
            const int x = (id % 20) * 8, y = 30 + (id / 20) * 6;
            config.ui_rects[id] = {x, y, x + 4, y + 4, 1};
        }
        // With kind 0 the page-switch button takes no press here; the voice test gives it kind 1
        // and a box of its own.
        config.ui_rects[BUTTON_FILTER_PAGE].kind = 0;
        // This overrides the grid box of id 23 with the wide slider box, x 20 to 120 and y 10 to
        // 18.
        config.ui_rects[23] = {20, 10, 120, 18, 1};
        config.option_mirror_codes[1] = kMirrorCode;
        // full(c) returns a pixel function that gives colour c at every point, so each picture
        // below is one solid colour.
        const auto full = [](uint32_t c) { return [c](int, int) { return c; }; };
        add_png("pictures/sys_cfg1.png", 160, 120, full(kBase));
        add_png("pictures/sys_cfg2.png", 160, 120, full(kLit));
        add_png("pictures/sys_cfg3.png", 4, 8, full(0xFFFFFFFFu));
        add_png("pictures/sys_pv1.png", 160, 120, full(kBase));
        add_png("pictures/sys_pv2.png", 160, 120, full(kLit));
        open_game(160, 120);
        frame_state.game_width = 160;
        frame_state.game_height = 120;
    }
    void TearDown() override {
        // This closes whatever a test left open, so the next test starts with no overlay and the
        // registry detached.
        close_system_panel();
        if (screen_state.overlay_screen == OVERLAY_SETTINGS) close_config(1);
        set_registry_file("");
        SceneTest::TearDown();
    }
    void hover_at(int x, int y) {
        frame_state.mouse_x = x, frame_state.mouse_y = y;
        hover_config();
    }
    void click_id(int id) {
        const UiRect& r = config.ui_rects[id];
        hover_at(r.left + 1, r.top + 1);
        // hovered holds id + 1, with 0 meaning nothing; this assert stops a click from landing on
        // some other button.
        ASSERT_EQ(config_screen.hovered, id + 1);
        click_config(kMouseLeft);
    }
    int registry_int(const char* name) {
        // The default of -99 shows when the name was never written.
        return read_registry_int(open_game_registry(), "TEST", name, -99);
    }
};

TEST_F(SettingsTest, ButtonsSetTheirWords) {
    struct Case {
        int id, word, before, after;
    };
    // Each case sets the word to before, clicks the id and expects after. Ids 4 and 3 set instant
    // text to 1 and 0; 164 clears only bit 0 of the mask, turning 3 into 2, and 165 sets it; 92
    // turns text speed 200 into 2.
    const Case cases[] = {
        {4, SETTING_INSTANT_TEXT, 0, 1},
        {3, SETTING_INSTANT_TEXT, 1, 0},
        {6, SETTING_FAST_EFFECTS, 0, 1},
        {8, SETTING_KEEP_VOICE_ON_CLICK, 0, 1},
        {10, SETTING_SMALL_PICTURE_CACHE, 0, 1},
        {13, SETTING_SKIP_MODE, 0, 2},
        {17, SETTING_RIGHT_CLICK_ACTION, 0, 3},
        {20, SETTING_VOICE_OFF, 0, 1},
        {22, SETTING_LOOP_SE_OFF, 1, 0},
        {31, SETTING_SCRIPT_SWITCH, 0, 1},
        {33, SETTING_NAMED_VOICE_OFF + 1, 0, 1},
        {54, SETTING_SCRIPT_OPTION + 1, 0, 2},
        {63, SETTING_SCRIPT_OPTION + 3, 0, 3},
        {72, SETTING_SKIP_SECOND_VOICE_ARCHIVE, 0, 1},
        {76, SETTING_KEEP_SKIP_AFTER_CHOICE, 0, 1},
        {80, SETTING_SOUND_WHEN_INACTIVE, 0, 1},
        {83, SETTING_TINT_ON, 0, 1},
        {92, SETTING_TEXT_SPEED, 200, 2},
        {99, SETTING_AUTO_SPEED, 0, 4},
        {165, SETTING_CHARACTER_VOICE_OFF_MASK, 0, 1},
        {164, SETTING_CHARACTER_VOICE_OFF_MASK, 3, 2},
    };
    open_config(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        setting(c.word) = c.before;
        click_id(c.id);
        EXPECT_EQ(setting(c.word), c.after);
    }
    // None of these clicks closes the screen.
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_SETTINGS);
}

TEST_F(SettingsTest, VoiceControlsCarryLinkedCharacters) {
    // Characters 3 and 4 follow character 1's switches; the voice page holds the controls.
    system_definitions.voice_characters[3].link = 1;
    system_definitions.voice_characters[4].link = 1;
    config.ui_rects[BUTTON_FILTER_PAGE] = {150, 0, 158, 8, 1};
    config.ui_rects[BUTTON_VOICE_SLIDER + 1] = {20, 20, 120, 28, 2};
    open_config(1);
    click_id(BUTTON_FILTER_PAGE);
    ASSERT_EQ(config_screen.page, 1);

    // The off button of character 1 also sets bits 3 and 4 of the linked characters: 2 + 8 + 16 =
    // 26.
    click_id(BUTTON_VOICE_ON + 2 * 1 + 1);
    EXPECT_EQ(setting(SETTING_CHARACTER_VOICE_OFF_MASK), (1 << 1) | (1 << 3) | (1 << 4));
    click_id(BUTTON_VOICE_ON + 2 * 1);
    EXPECT_EQ(setting(SETTING_CHARACTER_VOICE_OFF_MASK), 0);

    // A click sets the linked volumes, a drag moves only the slider's own.
    hover_at(119, 21);
    click_config(kMouseLeft);
    EXPECT_EQ(setting(SETTING_CHARACTER_VOLUME + 1), 255);
    EXPECT_EQ(setting(SETTING_CHARACTER_VOLUME + 3), 255);
    // With the left button held, a hover acts as a drag: x 21 gives 0, yet character 3 keeps 255.
    frame_state.mouse_buttons = kMouseLeft;
    hover_at(21, 21);
    frame_state.mouse_buttons = 0;
    EXPECT_EQ(setting(SETTING_CHARACTER_VOLUME + 1), 0);
    EXPECT_EQ(setting(SETTING_CHARACTER_VOLUME + 3), 255);

    // Page 2 offers only its own controls, page 1 none of the voice page's.
    const UiRect& first_page = config.ui_rects[4];
    hover_at(first_page.left + 1, first_page.top + 1);
    EXPECT_EQ(config_screen.hovered, 0);
    // A right click on the voice page goes back to page 0 and leaves the screen open; a second
    // right click on page 0 closes it.
    click_config(kMouseRight);
    EXPECT_EQ(config_screen.page, 0);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_SETTINGS);
    hover_at(21, 21);
    EXPECT_EQ(config_screen.hovered, 0);
    click_config(kMouseRight);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_NONE);
}

TEST_F(SettingsTest, SliderValuesFollowTheMouseAndArrows) {
    config.slider_arrows[0] = -10, config.slider_arrows[2] = 102;
    // With these arrow values the cases below reach the left arrow at x 12 and the right one at x
    // 125.
    config.slider_arrows[4] = 8, config.slider_arrows[5] = 8;
    struct Case {
        int x, before, after;
    };
    // Knob 4 wide: 0 left of 22, 255 from 118, else (x - 22) * 255 / 96; arrows step 16.
    const Case cases[] = {
        {21, 99, 0},   {22, 99, 0}, {70, 0, 127},    {117, 0, 252},   {118, 0, 255},
        {12, 100, 84}, {12, 10, 0}, {125, 100, 116}, {125, 250, 255}, {125, 999, 255},
    };
    open_config(1);
    ASSERT_EQ(config.ui_rects[23].kind, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        setting(SETTING_MASTER_VOLUME) = c.before;
        hover_at(c.x, 12);
        // The arrows count as part of slider 23, so they report its hovered value, 24.
        ASSERT_EQ(config_screen.hovered, 24);
        click_config(kMouseLeft);
        EXPECT_EQ(setting(SETTING_MASTER_VOLUME), c.after);
    }
    // Held on an arrow, every hover steps again.
    setting(SETTING_MASTER_VOLUME) = 100;
    frame_state.mouse_buttons = kMouseLeft;
    hover_at(12, 12);
    hover_at(12, 12);
    // Two hovers with the button held step twice: 100 - 16 - 16 = 68.
    EXPECT_EQ(setting(SETTING_MASTER_VOLUME), 68);
}

TEST_F(SettingsTest, OkKeepsAndCancelRestores) {
    // The first pass leaves with OK (64) and the second with cancel (65), each starting from the
    // same values.
    for (int cancel : {0, 1}) {
        SCOPED_TRACE(cancel);
        setting(SETTING_MASTER_VOLUME) = 200;
        setting(SETTING_SOUND_WHEN_INACTIVE) = 0;
        write_variable(kMirrorCode, 1);
        open_config(1);
        // Opening the screen copies variable 10 into option 1.
        EXPECT_EQ(setting(SETTING_SCRIPT_OPTION + 1), 1);
        hover_at(70, 12);
        click_config(kMouseLeft);
        click_id(80);              // sound when inactive on
        // Option buttons run from 48 in groups of four per option, so 48 + 4 + 3 sets option 1 to
        // 3.
        click_id(48 + 4 * 1 + 3);  // G87 := 3
        click_id(cancel ? 65 : 64);
        EXPECT_EQ(screen_state.overlay_screen, OVERLAY_NONE);
        EXPECT_EQ(registry_int("SOUND_GLOBAL"), 1);  // written before the restore
        // OK keeps the 127 set by the click at x 70; cancel brings back 200, the inactive switch
        // and variable 10.
        EXPECT_EQ(setting(SETTING_MASTER_VOLUME), cancel ? 200 : 127);
        EXPECT_EQ(setting(SETTING_SOUND_WHEN_INACTIVE), cancel ? 0 : 1);
        EXPECT_EQ(read_variable(kMirrorCode), cancel ? 1 : 3);
        EXPECT_TRUE(file_exists(save_file_name(0)));
    }
}

// With a registry that cannot be written the screen still closes, the settings hold and
// stderr says it once.
TEST_F(SettingsTest, AnUnwritableRegistryLeavesTheSettingsInEffect) {
    // A plain file named config stands where the registry folder would have to be, so writing the
    // registry fails.
    saves.write("config", "");  // a file where the registry's folder should be
    set_registry_file(saves.file("config/registry.ini"));
    testing::internal::CaptureStderr();
    for (int cancel : {0, 1}) {
        open_config(1);
        click_id(80);  // sound when inactive on
        click_id(cancel ? 65 : 64);
        EXPECT_EQ(screen_state.overlay_screen, OVERLAY_NONE);
        EXPECT_EQ(registry_int("SOUND_GLOBAL"), 1);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(setting(SETTING_SOUND_WHEN_INACTIVE), 1);
    // Two closes that each fail to write give a single line on stderr.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST_F(SettingsTest, ScreenModeButtonLocksInputForTenFrames) {
    open_config(1);
    // Button 0 changes the screen mode and starts the input lock.
    click_id(0);
    EXPECT_EQ(config_screen.input_lock, CONFIG_LOCK_FRAMES);
    for (int f = 0; f < CONFIG_LOCK_FRAMES - 1; ++f)
        tick_config_lock();
    // After one tick fewer than the lock lasts, the right click is still ignored; the final tick
    // lets the next one close the screen.
    click_config(kMouseRight);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_SETTINGS);
    tick_config_lock();
    click_config(kMouseRight);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_NONE);
}

TEST_F(SettingsTest, DefaultsTakeRecordValuesAndKeepTintSwitch) {
    ConfigSlots& s = config.config_slots;
    s[SLOT_DEFAULT_MASTER_VOLUME] = 180;
    s[SLOT_DEFAULT_WINDOW_OPACITY] = 90;
    s[SLOT_DEFAULT_WINDOW_BLUE] = 7;
    s[nth_slot(SLOT_DEFAULT_CHARACTER_VOICE_VOLUME, 2)] = 33;
    s[SLOT_DEFAULT_SKIP_MODE] = 2;
    open_config(1);
    setting(SETTING_TINT_ON) = 1, setting(SETTING_SKIP_SECOND_VOICE_ARCHIVE) = 1;
    setting(SETTING_INSTANT_TEXT) = 1, setting(SETTING_CHARACTER_VOICE_OFF_MASK) = 5;
    setting(SETTING_SCRIPT_OPTION) = 3, setting(SETTING_BGM_OFF) = 1, setting(3) = 42;
    // Button 66 loads the defaults from config slots; the cases below show which words take a
    // slot, which take a fixed value, which are cleared and which are kept.
    click_id(66);
    const std::pair<int, int> expected[] = {
        {SETTING_MASTER_VOLUME, 180},
        {SETTING_WINDOW_OPACITY, 90},
        {SETTING_TINT_BLUE, 7},
        {SETTING_CHARACTER_VOLUME + 2, 33},
        {SETTING_SKIP_MODE, 2},
        {SETTING_TEXT_SPEED, 100},
        {SETTING_AUTO_SPEED, 127},
        {SETTING_TINT_ON, 1},
        {SETTING_SKIP_SECOND_VOICE_ARCHIVE, 1},
        {SETTING_INSTANT_TEXT, 0},
        {SETTING_CHARACTER_VOICE_OFF_MASK, 0},
        {SETTING_SCRIPT_OPTION, 0},
        {SETTING_BGM_OFF, 0},
        {3, 42},
    };
    for (auto [word, value] : expected)
        EXPECT_EQ(setting(word), value) << "G" << word;
}

TEST_F(SettingsTest, BarSlidersShowAtLeastOnePixel) {
    system_definitions.volume_knob_step = 10;
    open_config(1);
    struct Case {
        int value, lit_until;  // first x past the bar
    };
    // lit_until is the first unlit x; value 1 still lights x 20, while value 0 lights nothing.
    for (const Case& c : {Case{0, 20}, Case{1, 21}, Case{128, 70}, Case{255, 110}}) {
        SCOPED_TRACE(c.value);
        setting(SETTING_MASTER_VOLUME) = c.value;
        dxlib_clear_draw_screen();
        draw_config();
        if (c.lit_until > 20) {
            // at() returns colours without the alpha byte, so both expected colours drop it.
            EXPECT_EQ(at(c.lit_until - 1, 12), kLit & 0xFFFFFF);
        }
        EXPECT_EQ(at(c.lit_until, 12), kBase & 0xFFFFFF);
    }
}

TEST_F(SettingsTest, WildRectanglesAndWordsStayInBounds) {
    // Slider and button boxes span the whole int range and the arrows sit at INT32_MAX, together
    // with extreme system words and out-of-range settings.
    config.ui_rects[23] = {INT32_MIN, 10, INT32_MAX, 18, 1};
    config.ui_rects[82] = {INT32_MAX - 1, INT32_MIN, INT32_MAX, INT32_MAX, 1};
    config.slider_arrows[0] = INT32_MAX, config.slider_arrows[4] = INT32_MAX;
    config.slider_arrows[5] = 8;
    system_word(186) = INT32_MIN, system_word(187) = INT32_MAX;
    open_config(1);
    for (int word : {SETTING_SKIP_MODE, SETTING_RIGHT_CLICK_ACTION, SETTING_TEXT_SPEED,
                     SETTING_SCRIPT_OPTION, SETTING_INSTANT_TEXT, SETTING_MASTER_VOLUME})
        setting(word) = 99999;
    setting(SETTING_CHARACTER_VOICE_OFF_MASK) = -1;
    for (int x : {-5, 0, 80, 159}) {
        SCOPED_TRACE(x);
        hover_at(x, 12);
        click_config(kMouseLeft);
        // Hovering, clicking and drawing at each x must leave master volume within 0 to 255.
        EXPECT_GE(setting(SETTING_MASTER_VOLUME), 0);
        EXPECT_LE(setting(SETTING_MASTER_VOLUME), 255);
        dxlib_clear_draw_screen();
        draw_config();
    }
}

}  // namespace
}  // namespace vesk
