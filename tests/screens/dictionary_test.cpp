/*
 * Tests the dictionary overlay: the command that marks entries, opening on seen entries, paging,
 * scrolling and drawing. The fixture compiles a five-entry MON_DIC definition, adds solid-colour
 * base, cursor, next-button and entry pictures, and opens a 1280 by 720 game. `move` then `press`
 * drive hover before click, as a frame would. Entries become visible only through their seen
 * flags, E_DICTIONARY_SEEN + n, and the screen keeps current_entry between openings.
 */
#include "screens/dictionary.h"

#include <string>
#include <vector>

#include "platform/input.h"
#include "scene/scene_fixture.h"
#include "screens/screen_openers.h"
#include "script/compiler/compiler.h"
#include "script/compiler/driver.h"
#include "script/slots.h"

namespace vesk {
namespace {

// Opaque colours. `at` reads pixels back without the alpha byte, so kRed is compared as 0xFF0000.
constexpr uint32_t kGrey = 0xFF808080u, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;

// Entry 1: three lines, one of them blank; entry 2: 25 lines, so it scrolls; entry 3: one
// line; entry 4: no line, and the entry number 5 has no section at all.
std::vector<std::string> definition() {
    // "MAX,5" sets entry_count to 5.
    std::vector<std::string> lines = {"#RULE_DIC", "MAX,5", ":001", "ONE", "", "THREE", ":002"};
    for (int i = 0; i < 25; ++i)
        lines.push_back("L" + std::to_string(i));
    for (const char* l : {":003", "X", ":004"})
        lines.push_back(l);
    return lines;
}

struct DictionaryTest : test::SceneTest {
    void SetUp() override {
        SceneTest::SetUp();
        reset_compiler();
        ASSERT_EQ(compile_source_lines("MON_DIC", definition(), CompileOptions{}), 0);
        source.write("scripts/MON_DIC.CMP", build_compiled_entry(1));
        add_png("pictures/SYS_MP_BASE.png", 1280, 720, [](int, int) { return kGrey; });
        add_png("pictures/SYS_MP_CUR.png", 11, 20, [](int, int) { return kRed; });
        add_png("pictures/SYS_MP_NEXT2.png", 38, 63, [](int, int) { return kGreen; });
        add_png("pictures/MONDIC002.png", 10, 10, [](int, int) { return kRed; });
        open_game(1280, 720);
        frame_state.game_width = 1280;
        frame_state.game_height = 720;
    }
    void TearDown() override {
        close_dictionary();
        SceneTest::TearDown();
    }
    void move(int x, int y) {
        frame_state.mouse_x = x;
        frame_state.mouse_y = y;
        hover_dictionary();
    }
    void press(int x, int y, int flags = kMouseLeft) {
        move(x, y);
        click_dictionary(flags);
    }
};

TEST_F(DictionaryTest, DictMarksEntriesAndReportsWhetherTheyWereNew) {
    struct Case {
        int n, result, current;
        bool flag;
    } cases[] = {
        {5, 2, 5, true},                        // new
        {5, 1, 5, true},                        // seen before
        {7, 2, 7, true},   {499, 2, 7, false},  // would be the game-cleared flag
        {-3, 2, 7, false},
    };
    for (const Case& c : cases) {
        vars.v_vars[V_SCREEN_RESULT] = 0;
        dictionary_command(c.n);
        EXPECT_EQ(vars.v_vars[V_SCREEN_RESULT], c.result) << c.n;
        EXPECT_EQ(dictionary_screen.current_entry, c.current) << c.n;
        EXPECT_EQ(test_global_flag(E_DICTIONARY_SEEN + c.n), c.flag) << c.n;
    }
    EXPECT_FALSE(test_global_flag(E_GAME_CLEARED));
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_NONE);
}

TEST_F(DictionaryTest, OpensOnTheLowestSeenEntryAndPagesOverSeenOnes) {
    DictionaryScreen& d = dictionary_screen;
    // A command of 0 opens the overlay instead of marking an entry.
    dictionary_command(0);  // nothing seen: the base alone
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_DICTIONARY);
    EXPECT_EQ(d.entry_count, 5);
    EXPECT_EQ(d.current_entry, 0);
    EXPECT_EQ(d.text_image, -1);
    EXPECT_EQ(d.entry_image, -1);
    EXPECT_NE(d.base_graph, -1);
    press(1150, 340);  // next with nothing seen stays put
    EXPECT_EQ(d.current_entry, 0);
    press(10, 10, kMouseRight);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_NONE);

    dictionary_command(3);
    dictionary_command(0);
    press(110, 340);  // previous on the only seen entry
    EXPECT_EQ(d.current_entry, 3);
    // Each line is 30 pixels high, so entry 3's single line gives 30, entry 1's three lines (one
    // blank) give 90, and entry 2's 25 lines give 750.
    EXPECT_EQ(d.text_height, 30);
    close_dictionary();

    for (int n : {4, 1, 3})
        dictionary_command(n);
    // Opening with current_entry 0 moves it to the lowest seen entry, 1.
    d.current_entry = 0;
    open_dictionary();
    EXPECT_EQ(d.current_entry, 1);
    EXPECT_EQ(d.text_height, 90);
    struct Step {
        int x, y, current, text_height;
    } steps[] = {
        {1150, 340, 3, 30},                    // next skips unseen 2
        {1150, 340, 4, 0},                     // an entry without lines
        {1150, 340, 1, 90},                    // wraps to the first seen
        {110, 340, 4, 0},                      // previous wraps back
        {110, 340, 3, 30},  {600, 10, 1, 90},  // off every button: still previous
    };
    for (const Step& s : steps) {
        press(s.x, s.y);
        EXPECT_EQ(d.current_entry, s.current) << s.x << "," << s.y;
        EXPECT_EQ(d.text_height, s.text_height) << s.current;
        // hovered is 2 over previous and 3 over next. The point (600, 10) keeps 2, which is why it
        // pages backwards.
        EXPECT_EQ(d.hovered, 2 + (s.x > 1000 ? 1 : 0));
    }
    press(1200, 650);  // exit
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_NONE);
    EXPECT_EQ(d.base_graph, -1);
    EXPECT_EQ(d.current_entry, 1);  // kept for the next opening
}

TEST_F(DictionaryTest, LongEntriesScrollByArrowsWheelAndKnob) {
    DictionaryScreen& d = dictionary_screen;
    dictionary_command(2);
    dictionary_command(0);
    // 750 lines of text in a 570-pixel view leave 180 pixels to scroll.
    ASSERT_EQ(d.text_height, 750);  // 180 pixels to scroll
    EXPECT_NE(d.entry_graph, -1);
    enum Act { WHEEL, FRAMES, PRESS, MOVE, RELEASE };
    struct Step {
        Act act;
        int a, b;  // notches or frames; or the mouse position
        int scroll;
    } steps[] = {
        {WHEEL, -1, 0, 30},     {WHEEL, 1, 0, 0},       {WHEEL, 1, 0, 0},
        {PRESS, 1090, 650, 0},  {FRAMES, 3, 0, 24},     {FRAMES, 30, 0, 180},
        {RELEASE, 0, 0, 180},   {FRAMES, 1, 0, 180},    {PRESS, 1090, 620, 180},
        {FRAMES, 2, 0, 164},    {RELEASE, 0, 0, 164},   {WHEEL, -10, 0, 180},
        {PRESS, 1090, 323, 90}, {MOVE, 1090, 700, 180}, {MOVE, 500, 0, 0},
        {MOVE, 1090, 119, 18},  {RELEASE, 0, 0, 18},    {MOVE, 500, 500, 18},
    };
    for (const Step& s : steps) {
        switch (s.act) {
            case WHEEL:
                frame_state.wheel = s.a;
                wheel_dictionary();
                break;
            case FRAMES:
                for (int i = 0; i < s.a; ++i)
                    update_dictionary();
                break;
            case PRESS:
                press(s.a, s.b);
                break;
            case MOVE:
                move(s.a, s.b);
                break;
            case RELEASE:
                release_dictionary();
                break;
        }
        EXPECT_EQ(d.scroll, s.scroll) << "step " << (&s - steps);
    }

    // Knob at 60 + 18 x 510 / 180, the lit next button, the picture at (176, 40).
    move(1150, 340);
    draw_dictionary();
    // With scroll 18 the knob's top is 60 + 18 × 510 / 180 = 111. The pixel above it is still the
    // grey base.
    EXPECT_EQ(at(1080, 60 + 51), 0xFF0000u);
    EXPECT_EQ(at(1080, 60 + 50), 0x808080u);
    EXPECT_EQ(at(1150, 340), 0x00FF00u);
    EXPECT_EQ(at(180, 45), 0xFF0000u);

    // A short entry: no knob, and the wheel, arrows and bar do nothing.
    dictionary_command(3);
    // Reloading entry 1, which is 30 pixels high, leaves nothing to scroll.
    load_dictionary_entry(1);
    ASSERT_EQ(d.text_height, 30);
    frame_state.wheel = -1;
    wheel_dictionary();
    press(1090, 650);
    update_dictionary();
    release_dictionary();
    press(1090, 300);  // the bar starts no drag
    EXPECT_EQ(d.scroll, 0);
    EXPECT_EQ(d.action, DICTIONARY_SCROLL_NONE);
    dxlib_clear_draw_screen();
    draw_dictionary();
    // No knob is drawn, so the bar's top pixel stays grey.
    EXPECT_EQ(at(1080, 60), 0x808080u);
}

}  // namespace
}  // namespace vesk
