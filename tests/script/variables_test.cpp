/*
 * Tests the script variable layer through its public calls. read_variable and write_variable route
 * an operand code to the V, B, F, E, D, R, S, L or G tables or to the read-only constants, and
 * read_variable_or_random turns the constant range into random draws for expressions. The bit-flag
 * helpers are checked for their bit order and for bounds, and check_line_read for marking lines
 * read and applying the skip policy. Each test starts from reset_engine_state and counts
 * diagnostics through an observer that SetUp installs and TearDown removes.
 */
#include "script/variables.h"

#include <gtest/gtest.h>

#include "platform/random.h"
#include "scene/message_text.h"
#include "script/slots.h"
#include "shell/diagnostics.h"
#include "shell/engine_state.h"

namespace vesk {
namespace {

struct VariableTest : ::testing::Test {
    // Holds every diagnostic raised since the last zeroing. The table test zeroes it per case, so
    // each expected count covers only that case's write and read.
    int reports = 0;
    void SetUp() override {
        reset_engine_state();
        // The lambda captures this, so TearDown must clear the observer before the fixture is
        // destroyed.
        set_report_observer([this](int, std::string_view) { ++reports; });
    }
    void TearDown() override { set_report_observer(nullptr); }
};

TEST_F(VariableTest, WritesAndReadsThroughOperandCodes) {
    struct Case {
        const char* what;
        int32_t code;
        int32_t write;     // value written
        int32_t result;    // write_variable's result
        int32_t read;      // read_variable afterwards
        int32_t reported;  // reports from the write and the read
    };
    // Worked numbers: 70000 - 65536 = 4464. 40000 read back signed is 40000 - 65536 = -25536.
    // Constants read as code - 55100, so 60000 gives 4900 and 65099 gives 9999. Writing a constant
    // reports once, and reading it does not. Codes past the constants, and negative codes, report
    // on both the write and the read.
    const Case cases[] = {
        {"V wraps to 16 bits", 5, 70000, 0, 4464, 0},
        {"V reads sign-extended", 6, 40000, 0, -25536, 0},
        {"B is read-only", 10000 + 7, 9, 0, 0, 0},
        {"F set by any nonzero", 40000 + 3, 2, 0, 1, 0},
        {"E set", 50000 + 12, -1, 0, 1, 0},
        {"D", 51000 + 999, -123456789, 0, -123456789, 0},
        {"R", 52000, 7, 0, 7, 0},
        {"S", 53000 + 999, 42, 0, 42, 0},
        {"L row 0 column 99", 54099, 9, 0, 9, 0},
        {"L wraps to 16 bits", 54100, 65535, 0, -1, 0},
        {"G99", 55099, 5, 0, 5, 0},
        {"a constant is not written", 55100, 3, 1, 0, 1},
        {"constant 4900", 60000, 1, 1, 4900, 1},
        {"highest constant", 65099, 1, 1, 9999, 1},
        {"past the constants", 65100, 1, 1, 0, 2},
        {"negative", -1, 1, 1, 0, 2},
    };
    // reports is zeroed here so a miss in one case does not shift the counts of the next.
    for (const Case& c : cases) {
        reports = 0;
        EXPECT_EQ(write_variable(c.code, c.write), c.result) << c.what;
        EXPECT_EQ(read_variable(c.code), c.read) << c.what;
        EXPECT_EQ(reports, c.reported) << c.what;
    }
    // Code 54100 landed in row 1, column 0, so L codes are 54000 + 100 * row + column.
    EXPECT_EQ(vars.l_vars[1][0], -1);
    EXPECT_EQ(vars.l_vars[0][99], 9);

    // E is never cleared; F is.
    EXPECT_EQ(write_variable(50012, 0), 0);
    EXPECT_EQ(read_variable(50012), 1);
    // E code 50012 and global flag 12 are the same bit.
    EXPECT_TRUE(test_global_flag(12));
    write_variable(40003, 0);
    EXPECT_EQ(read_variable(40003), 0);

    // B is read through its table, global part included.
    vars.b_vars[25000] = 200;
    // 35000 - 10000 = 25000, the index into b_vars.
    EXPECT_EQ(read_variable(35000), 200);
}

TEST_F(VariableTest, ExpressionReadsGiveRandomNumbersInsteadOfConstants) {
    // A fixed seed makes the 200 draws repeat on every run.
    seed_random(1234);
    bool seen[5] = {};
    for (int i = 0; i < 200; ++i) {
        // Code 55100 + n yields a random number below n, so 55105 gives 0 to 4, and 200 draws are
        // enough to see all five.
        const int32_t v = read_variable_or_random(55105);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 4);
        seen[v] = true;
    }
    for (bool s : seen)
        EXPECT_TRUE(s);
    // With n = 1 the only value below it is 0, and it comes without a report.
    EXPECT_EQ(read_variable_or_random(55101), 0);
    EXPECT_EQ(reports, 0);
    vars.v_vars[3] = -2;
    // Codes below the constant range read the table as read_variable does.
    EXPECT_EQ(read_variable_or_random(3), -2);
    // 55100 (a random number below 0) and codes from 57000 up are out of range.
    EXPECT_EQ(read_variable_or_random(55100), 0);
    EXPECT_EQ(read_variable_or_random(57000), 0);
    EXPECT_EQ(read_variable_or_random(60000), 0);
    // These are the three out-of-range reads just above, one report each.
    EXPECT_EQ(reports, 3);
}

TEST_F(VariableTest, FlagArraysStayInsideTheirTables) {
    set_seen_flag(16383);
    EXPECT_TRUE(test_seen_flag(16383));
    // Bits are numbered from the low end of each byte: 16383 / 8 = 2047 and 16383 % 8 = 7, giving
    // 0x80.
    EXPECT_EQ(vars.cg_seen_flags[2047], 0x80);
    clear_seen_flag(16383);
    EXPECT_FALSE(test_seen_flag(16383));
    set_seen_flag(16384);
    set_global_flag(1000);
    set_global_flag(-1);
    // Flag 16384 is past the 2048-byte table, so setting it wrote nothing. The same holds for
    // global flags 1000 and -1.
    EXPECT_FALSE(test_seen_flag(16384));
    EXPECT_FALSE(test_global_flag(1000));
    set_read_flag(10);
    // 10 / 8 = 1 and 10 % 8 = 2, so bit 0x04 of byte 1.
    EXPECT_EQ(vars.read_flags[1], 0x04);
    clear_read_flag(10);
    EXPECT_FALSE(test_read_flag(10));
    // Past the read table a line counts as read and nothing is written.
    set_read_flag(READ_FLAG_COUNT);
    EXPECT_TRUE(test_read_flag(READ_FLAG_COUNT));
}

TEST_F(VariableTest, LineReadTestMarksLinesAndAppliesTheSkipPolicy) {
    ScriptSlot& s = slot_state.script_slots[0];
    slot_state.read_flag_base = 100;
    system_word(S_TEXT_COLOUR) = 0xFFFFFF;
    system_word(S_READ_TEXT_COLOUR) = 0xC0C0C0;
    setting(SETTING_READ_TEXT_COLOR) = 1;

    // G65 0: skipping goes through read text and stops at the first unread line.
    message_text.skip_active = 1;
    s.current_line = 5;
    // An unread line returns the plain text colour, marks its flag, and under skip mode 0 stops
    // skipping with S_LINE_READ 0.
    EXPECT_EQ(check_line_read(0), 0xFFFFFF);
    EXPECT_TRUE(test_read_flag(105));
    EXPECT_EQ(message_text.skip_active, 0);
    EXPECT_EQ(system_word(S_LINE_READ), 0);
    message_text.skip_active = 1;
    // The second call finds flag 105 set, so it returns the read colour and reports the line as
    // read.
    EXPECT_EQ(check_line_read(0), 0xC0C0C0);
    EXPECT_EQ(system_word(S_LINE_READ), 1);
    EXPECT_EQ(message_text.skip_active, 1);

    // G65 1: read text restarts skipping when the skip button asked for it.
    setting(SETTING_SKIP_MODE) = 1;
    message_text.skip_active = 0;
    message_text.skip_toggle = 1;
    check_line_read(0);
    EXPECT_EQ(message_text.skip_active, 1);

    // G65 2: unread text does not stop it.
    setting(SETTING_SKIP_MODE) = 2;
    s.current_line = 6;
    check_line_read(0);
    EXPECT_EQ(message_text.skip_active, 1);
    EXPECT_EQ(system_word(S_LINE_READ), 0);

    // Ctrl skip: marks the line, never changes the skip state.
    setting(SETTING_SKIP_MODE) = 0;
    message_text.ctrl_skip = 1;
    s.current_line = 7;
    EXPECT_EQ(check_line_read(0), 0xFFFFFF);
    EXPECT_TRUE(test_read_flag(107));
    EXPECT_EQ(message_text.skip_active, 1);
    EXPECT_EQ(check_line_read(0), 0xC0C0C0);
    message_text.ctrl_skip = 0;

    // S22 marks a line read before it is tested.
    system_word(S_MARK_READ_FIRST) = 1;
    s.current_line = 8;
    EXPECT_EQ(check_line_read(0), 0xC0C0C0);
    EXPECT_EQ(message_text.skip_active, 1);
}

TEST_F(VariableTest, NegativeReadBaseCountsEveryLineAsReadAndTouchesNoBit) {
    // With a negative base no flag index is formed. Every line counts as read, even with
    // mark-first and ctrl skip set.
    slot_state.read_flag_base = -3;
    slot_state.script_slots[0].current_line = 5;
    system_word(S_MARK_READ_FIRST) = 1;
    message_text.skip_active = 1;
    check_line_read(0);
    EXPECT_EQ(system_word(S_LINE_READ), 1);
    EXPECT_EQ(message_text.skip_active, 1);
    message_text.ctrl_skip = 1;
    check_line_read(0);
    for (uint8_t b : vars.read_flags)
        ASSERT_EQ(b, 0);
}

}  // namespace
}  // namespace vesk
