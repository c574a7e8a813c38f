/*
 * Tests the replay-script parser and the variable dump of the replay tool. Each script line is a
 * frame number, an event kind and its arguments; the parser sorts the events by frame and, on a
 * bad line, reports its line number. The last test fills the shared engine state directly and
 * checks the dump text, resetting that state before and after.
 */
#include <gtest/gtest.h>

#include "script/interpreter.h"
#include "script/variables.h"
#include "shell/engine_state.h"
#include "shell/frame_loop.h"
#include "tools/replay.h"

namespace vesk {
namespace {

TEST(ReplayScript, ParsesEveryEventKind) {
    // Beside its eleven lines, the text has a comment line, a blank line, leading spaces, a
    // trailing comment and a CRLF ending, so nine events remain. The key is given in hex and the
    // keyup in decimal.
    const char* text =
        "# a comment line\n"
        "\n"
        "  3 click 10 20   # where the button is\n"
        "1 rclick -4 7\n"
        "5 key 0x1C\n"
        "6 keyup 28\n"
        "7 wheel -2\n"
        "8 move 640 480\n"
        "9 drop some dir/a b.S\n"
        "10 menu \xe7\xb5\x82\xe4\xba\x86\n"
        "11 text #1 \xe3\x81\x82\r\n";
    std::vector<ReplayEvent> events;
    std::string error;
    ASSERT_TRUE(parse_replay_script(text, events, error)) << error;
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[0].frame, 1);  // sorted by frame
    EXPECT_EQ(events[0].kind, ReplayEventKind::rclick);
    EXPECT_EQ(events[0].x, -4);
    EXPECT_EQ(events[1].kind, ReplayEventKind::click);
    EXPECT_EQ(events[1].y, 20);
    EXPECT_EQ(events[2].x, 0x1C);
    EXPECT_EQ(events[3].kind, ReplayEventKind::keyup);
    EXPECT_EQ(events[3].x, 28);
    EXPECT_EQ(events[4].x, -2);
    // The drop path keeps its inner spaces, so the argument runs to the end of the line.
    EXPECT_EQ(events[6].text, "some dir/a b.S");
    EXPECT_EQ(events[7].text, "\xe7\xb5\x82\xe4\xba\x86");
    // Here '#' starts the argument and is not read as a comment, and the trailing \r is dropped.
    EXPECT_EQ(events[8].text, "#1 \xe3\x81\x82");
}

// Frames count afresh after an until-click, so each section is put in order by itself and
// the until-click stays between them.
TEST(ReplayScript, UntilClickOrdersEachSectionByItself) {
    std::vector<ReplayEvent> events;
    std::string error;
    ASSERT_TRUE(
        parse_replay_script("9 key 1\n4 key 2\n5 until-click\n\n3 key 3\n0 key 4\n"
                            "0 until-click # wait again\n1 key 5\n",
                            events, error))
        << error;
    std::string order;
    for (const ReplayEvent& e : events)
        order += e.kind == ReplayEventKind::until_click
                     ? "u" + std::to_string(e.frame) + "@" + std::to_string(e.line) + " "
                     : "k" + std::to_string(e.x) + " ";
    EXPECT_EQ(order, "k2 k1 u5@3 k4 k3 u0@7 k5 ");
}

TEST(ReplayScript, RefusesBadLines) {
    const char* bad[] = {"click 1 2",      "-1 click 1 2", "3 jump",      "3 click 1",
                         "3 key 256",      "3 key 0xZZ",   "3 wheel 1 2", "3 text",
                         "3 move 1 2 3",   "x key 1",      "3 menu Quit", "3 menu \xe7\xb5\x82",
                         "3 until-click 1"};
    for (const char* line : bad) {
        std::vector<ReplayEvent> events;
        std::string error;
        EXPECT_FALSE(parse_replay_script(std::string("0 wheel 1\n") + line, events, error)) << line;
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
    // A menu item the window menu never holds would be chosen by nothing: the message lists
    // the names it takes.
    std::vector<ReplayEvent> events;
    std::string error;
    EXPECT_FALSE(parse_replay_script("3 menu Quit\n", events, error));
    for (const char* item : {"\xe7\xb5\x82\xe4\xba\x86",               // 終了
                             "\xe3\x82\xbb\xe3\x83\xbc\xe3\x83\x96",   // セーブ
                             "\xe6\x9c\x80\xe5\xa4\xa7\xe5\x8c\x96"})  // 最大化
        EXPECT_NE(error.find(item), std::string::npos) << error;
}

TEST(ReplayScript, VariableDumpUsesTheScriptsNames) {
    // A fresh state means only the values set below appear in the dump.
    reset_engine_state();
    frame_loop.game_mode = GAME_MODE_CHOICE;
    script_state.wait_state = WAIT_CLICK;
    write_variable(12, 5);          // V12
    vars.b_vars[3] = 2;             // B3: read-only to scripts
    write_variable(40000 + 3, 1);   // F3
    write_variable(50000 + 10, 1);  // E10
    write_variable(51000, 7);       // D0
    write_variable(53803, -1);      // S803
    write_variable(54005, 4);       // L5
    write_variable(55058, 100);     // G58
    EXPECT_EQ(
        dump_script_variables(),
        "V12=5\nB3=2\nF3=1\nE10=1\nD0=7\nS803=-1\nL5=4\nG58=100\ngame_mode=2\nwait_state=2\n");
    // Resets again so these values do not leak into later tests sharing the engine state.
    reset_engine_state();
}

}  // namespace
}  // namespace vesk
