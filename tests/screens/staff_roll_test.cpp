#include "screens/staff_roll.h"

#include "compiled_story.h"
#include "scene/scene_fixture.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "shell/config.h"

namespace vesk {
namespace {

constexpr uint32_t kRed = 0xFFFF0000u;

struct StaffRollTest : test::SceneTest {
    void SetUp() override {
        SceneTest::SetUp();
        config.config_slots[SLOT_WINDOW0_CHAR_WIDTH] = 16;
    }
    void start_game() {
        add_png("pictures/RED.png", kW, kH, [](int, int) { return kRed; });
        open_game();
    }
    // One frame step at a steady 60 Hz, drawn as the frame loop draws it.
    static void frame(int32_t skipped = 0) {
        frame_state.skipped_frames = skipped;
        run_frame();
    }
    static const StaffRollLine& line(int32_t slot) { return staff_roll.lines[slot]; }
};

TEST_F(StaffRollTest, CompiledRollFeedsLinesAtItsIntervalAndFadesBackToTheStory) {
    start_game();
    // Lines 16 pixels high centred at 32, asked for every 50 ms (a step is 16.6 ms).
    ASSERT_TRUE(test::load_source(
        {"@ROLLMODE 1,32,50,16", "@BG red", "AB", "", "CD", "@ROLLMODE 0", "!V1 = 7"}, 0, "T", 1));
    frame();
    ASSERT_EQ(frame_loop.game_mode, GAME_MODE_ROLL);
    EXPECT_EQ(staff_roll.slot_count, kH / 16 + 10);
    EXPECT_EQ(system_word(S_MUSIC_ONCE), 1);

    // Ring slot 1 holds "AB", slot 2 the blank line, slot 3 "CD". -1: the slot is empty.
    struct Frame {
        int32_t frame, newest, ab_y, cd_y, picture_alpha, needs_line;
    } frames[] = {
        {2, 0, -1, -1, 1, 1},      // the picture: its record yields, the roll asks again
        {3, 1, 599, -1, 2, 0},     // "AB" enters at 600 and rises a step
        {5, 1, 597, -1, 4, 1},     // three steps later the interval has passed
        {6, 1, 596, -1, 5, 1},     // the text line's end record takes a frame of its own
        {7, 2, 595, -1, 6, 0},     // the blank line takes a slot of its own
        {9, 2, 593, -1, 8, 1},     //
        {10, 3, 592, 599, 9, 0},   // "CD" one interval after the blank
        {15, 3, 588, 595, 14, 0},  // the roll ends: the lines stop, the pictures go on
        {20, 3, 588, 595, 19, 0},  // and the script is asked nothing more
    };
    int32_t n = 1;
    for (const Frame& f : frames) {
        while (n < f.frame) {
            frame();
            ++n;
        }
        SCOPED_TRACE(f.frame);
        EXPECT_EQ(staff_roll.newest, f.newest);
        EXPECT_EQ(line(1).graph == -1 ? -1 : line(1).y, f.ab_y);
        EXPECT_EQ(line(2).graph, -1);
        EXPECT_EQ(line(3).graph == -1 ? -1 : line(3).y, f.cd_y);
        EXPECT_EQ(staff_roll.pictures[1].alpha, f.picture_alpha);
        EXPECT_EQ(staff_roll.roll_needs_line, f.needs_line);
    }
    EXPECT_EQ(line(1).x, 32 - (2 * 16 / 2 + 20) / 2);
    EXPECT_EQ(line(1).soft_image, -1);  // ended: the lines keep only their graphs
    EXPECT_EQ(staff_roll.pictures[1].soft_image, -1);
    EXPECT_EQ(staff_roll.end_counter, 20 - 15 + 2);
    // The sixth fading frame: the picture at 19 x (256 - 6) / 256.
    EXPECT_NEAR(at(0, 0) >> 16, 19 * 250 / 256, 1);

    // 256 drawn frames after the end the story goes on in the adventure mode.
    int32_t fading = 0;
    while (staff_roll.end_counter != 0 && fading < 1000) {
        frame();
        ++fading;
    }
    EXPECT_EQ(fading, 256 - 6);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
    EXPECT_EQ(system_word(S_MUSIC_ONCE), 0);
    EXPECT_EQ(line(1).graph, -1);
    EXPECT_EQ(line(3).graph, -1);
    EXPECT_EQ(staff_roll.pictures[1].graph, -1);
    frame();
    EXPECT_EQ(read_variable(1), 7);
}

TEST_F(StaffRollTest, LineRisesFadesInAndOutAndIsFreedAtTheTop) {
    start_game();
    start_staff_roll(100, 30000, 16);
    add_staff_roll_line("AB");
    struct Step {
        int32_t steps, y, alpha;
    } steps[] = {{1, 599, 3},     {127, 473, 255}, {473, 127, 254},
                 {474, 126, 252}, {599, 1, 2},     {600, -1, 0}};
    int32_t done = 0;
    for (const Step& s : steps) {
        frame_state.skipped_frames = s.steps - done - 1;  // the skipped frames are caught up
        update_staff_roll();
        EXPECT_EQ(frame_state.skipped_frames, 0);
        done = s.steps;
        SCOPED_TRACE(s.steps);
        EXPECT_EQ(line(1).graph == -1 ? -1 : line(1).y, s.y);
        EXPECT_EQ(line(1).alpha, s.alpha);
    }
    EXPECT_EQ(line(1).soft_image, -1);
}

TEST_F(StaffRollTest, FrozenLinesStayAndStillFadeIn) {
    start_game();
    start_staff_roll(100, 30000, 16);
    add_staff_roll_line("AB");
    freeze_staff_roll();
    for (int i = 0; i < 10; ++i)
        update_staff_roll();
    EXPECT_EQ(line(1).y, 600);
    EXPECT_EQ(line(1).alpha, 21);
    // A new roll moves again.
    start_staff_roll(100, 30000, 16);
    add_staff_roll_line("AB");
    update_staff_roll();
    EXPECT_EQ(line(1).y, 599);
}

TEST_F(StaffRollTest, ClickRunsThirtyStepsAFrameOnlyAfterTheGameWasCleared) {
    start_game();
    struct Case {
        bool cleared;
        int32_t skipped, y, new_lines;
    } cases[] = {
        {false, 0, 599, 0},
        {false, 2, 597, 0},
        {true, 2, 570, 1},  // one request a frame however many intervals passed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cleared);
        vars = VariableTables{};
        system_word(S_REFRESH_RATE) = 60;
        if (c.cleared) set_global_flag(E_GAME_CLEARED);
        start_staff_roll(100, 20, 16);  // an interval of a little more than a step
        add_staff_roll_line("AB");
        staff_roll_on_click(1);
        frame_state.skipped_frames = c.skipped;
        update_staff_roll();
        EXPECT_EQ(line(1).y, c.y);
        EXPECT_EQ(staff_roll.roll_needs_line, c.new_lines != 0 || c.skipped > 0 ? 1 : 0);
    }
    // Ending keeps the slow pace even after a click.
    end_staff_roll();
    frame_state.skipped_frames = 0;
    update_staff_roll();
    EXPECT_EQ(staff_roll.roll_needs_line, 0);
    EXPECT_EQ(staff_roll.pictures[0].alpha, 30 + 1);
}

TEST_F(StaffRollTest, PicturesCrossFadeAndAMissingOneShowsNothing) {
    start_game();
    start_staff_roll(100, 30000, 16);
    show_staff_roll_picture("RED");
    for (int i = 0; i < 300; ++i)
        update_staff_roll();
    EXPECT_EQ(staff_roll.pictures[1].alpha, 255);
    show_staff_roll_picture("RED");
    for (int i = 0; i < 5; ++i)
        update_staff_roll();
    EXPECT_EQ(staff_roll.current_picture, 0);
    EXPECT_EQ(staff_roll.pictures[0].alpha, 5);
    EXPECT_EQ(staff_roll.pictures[1].alpha, 250);
    reports.clear();
    show_staff_roll_picture("NOPE");
    EXPECT_EQ(staff_roll.pictures[1].graph, -1);
    EXPECT_FALSE(reports.empty());
    update_staff_roll();
    EXPECT_EQ(staff_roll.pictures[0].alpha, 4);
    draw_staff_roll();
}

TEST_F(StaffRollTest, BadSizesAndRatesNeitherDivideByZeroNorOverrunTheRing) {
    start_game();
    struct Case {
        int32_t game_height, line_height, rate, slots, step;
    } cases[] = {
        {480, 16, 60, 40, 166},
        {480, 0, 0, 100, 166},
        {2000, 2, 1, 100, 166},
        {480, -5, 120, 100, 83},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line_height);
        frame_state.game_height = c.game_height;
        system_word(S_REFRESH_RATE) = c.rate;
        start_staff_roll(100, 30000, c.line_height);
        EXPECT_EQ(staff_roll.slot_count, c.slots);
        for (int i = 0; i < 150; ++i)
            add_staff_roll_line("AB");
        EXPECT_LT(staff_roll.newest, c.slots);
        update_staff_roll();
        EXPECT_EQ(staff_roll.elapsed, c.step);
    }
    config.config_slots[SLOT_WINDOW0_CHAR_WIDTH] =
        -40;  // a negative character width still makes a picture
    start_staff_roll(100, 30000, 16);
    add_staff_roll_line("ABCDEFGH");
    EXPECT_NE(line(1).graph, -1);
}

TEST_F(StaffRollTest, TransitionOrQuakeStartedDuringTheRollEndsAtOnce) {
    start_game();
    start_staff_roll(100, 30000, 16);
    add_staff_roll_line("AB");
    frame();
    start_transition(129);
    ASSERT_NE(transitions.effect_running, 0);
    frame();  // the roll does not draw it: it ends instead of holding the roll for good
    EXPECT_EQ(transitions.effect_running, 0);
    EXPECT_EQ(transitions.kind, 0);
    start_transition(129);
    wait_transition_end();
    EXPECT_EQ(transitions.effect_running, 0);
    quake.type = 1;
    quake.count = quake.period = 5;
    transitions.effect_running = 1;
    frame();
    frame();
    EXPECT_EQ(transitions.effect_running, 0);
    EXPECT_EQ(quake.count, 0);
    EXPECT_EQ(line(1).y, 598);
}

}  // namespace
}  // namespace vesk
