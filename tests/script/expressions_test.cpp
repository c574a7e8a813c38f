/*
 * Runs byte-coded expressions through evaluate_expression and checks four things: the returned
 * bool, how many reports arrive, where script_state.running_pc stops, and, optionally, a variable
 * read back afterwards. Each row of kCases sets V1 to V3, loads its bytes into script slot 0 and
 * runs one evaluation. A second test covers a flag cleared by a statement, code with no end byte
 * and the token limit. A third test checks compare_values directly. The fixture installs its
 * report counter in SetUp and removes it in TearDown.
 */
#include "script/expressions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/random.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/diagnostics.h"
#include "shell/engine_state.h"

namespace vesk {
namespace {

using Bytes = std::vector<uint8_t>;

// One table row: the code bytes, the mode, the start values for V1, V2 and V3, the expected
// result, the expected report count, and an optional variable to read back afterwards.
struct Case {
    const char* what;
    Bytes code;
    int mode;  // 0 statement, 1 condition
    int16_t v1, v2, v3;
    // Every statement row expects false, so for statements only the side effects and reports tell
    // success from failure.
    bool result;
    // Counts every observer callback, whatever its kind.
    int reports;
    int check_code;  // variable to look at afterwards (-1 none)
    // Compared with read_variable(check_code) only when check_code is not negative.
    int32_t check_value;
};

// Short aliases so each row's mode fits on one line.
constexpr int S = EXPRESSION_STATEMENT;
constexpr int C = EXPRESSION_CONDITION;

// V1 = 1 && V2 = 2 || V3 = 3
const Bytes kAndOr = {0x00, 0x01, 0xF5, 0xEB, 0x01, 0xFB, 0x00, 0x02, 0xF5,
                      0xEB, 0x02, 0xFC, 0x00, 0x03, 0xF5, 0xEB, 0x03, 0xFF};

// The rows that reuse kAndOr change only V1 to V3, so together they walk each branch of the && /
// || chain with one byte sequence.
const Case kCases[] = {
    {"no precedence: (V1 + 2) * 3 = 12",
     {0x00, 0x01, 0xEE, 0xEB, 0x02, 0xF0, 0xEB, 0x03, 0xF5, 0xEB, 0x0C, 0xFF},
     C,
     2,
     0,
     0,
     true,
     0,
     -1,
     0},
    {"V1 - 3 = V2",
     {0x00, 0x01, 0xEF, 0xEB, 0x03, 0xF5, 0x00, 0x02, 0xFF},
     C,
     5,
     2,
     0,
     true,
     0,
     -1,
     0},
    {"&& false then || true", kAndOr, C, 0, 2, 0, true, 0, -1, 0},
    {"&& false then || false, third ignored", kAndOr, C, 0, 0, 3, false, 0, -1, 0},
    {"&& and || true", kAndOr, C, 1, 2, 0, true, 0, -1, 0},
    {"first true, second false: the third decides", kAndOr, C, 1, 0, 3, true, 0, -1, 0},
    {"first true, second and third false", kAndOr, C, 1, 0, 0, false, 0, -1, 0},
    {"V1 = 1 && V2 = 2 with V1 0",
     {0x00, 0x01, 0xF5, 0xEB, 0x01, 0xFB, 0x00, 0x02, 0xF5, 0xEB, 0x02, 0xFF},
     C,
     0,
     2,
     0,
     false,
     0,
     -1,
     0},
    {"comparisons <> > >= < <=",
     {0x00, 0x01, 0xF6, 0xEB, 0x02, 0xFB, 0x00, 0x01, 0xF7, 0xEB, 0x02, 0xFB, 0x00, 0x01, 0xF8,
      0xEB, 0x03, 0xFB, 0x00, 0x02, 0xF9, 0xEB, 0x03, 0xFB, 0x00, 0x02, 0xFA, 0xEB, 0x01, 0xFF},
     C,
     3,
     1,
     0,
     true,
     0,
     -1,
     0},
    {"literal widths: 300 + 70000 = 70300",
     {0xEC, 0x2C, 0x01, 0xEE, 0xED, 0x70, 0x11, 0x01, 0x00, 0xF5, 0xED, 0x9C, 0x12, 0x01, 0x00,
      0xFF},
     C,
     0,
     0,
     0,
     true,
     0,
     -1,
     0},
    {"remainder keeps the dividend's sign: -7 % 3 = -1",
     {0xEF, 0xEB, 0x07, 0xF4, 0xEB, 0x03, 0xF5, 0xEF, 0xEB, 0x01, 0xFF},
     C,
     0,
     0,
     0,
     true,
     0,
     -1,
     0},
    {"division truncates toward 0: -7 / 2 = -3",
     {0xEF, 0xEB, 0x07, 0xF1, 0xEB, 0x02, 0xF5, 0xEF, 0xEB, 0x03, 0xFF},
     C,
     0,
     0,
     0,
     true,
     0,
     -1,
     0},
    {"bitwise and, or: (12 & 6) | 1 = 5",
     {0xEB, 0x0C, 0xF2, 0xEB, 0x06, 0xF3, 0xEB, 0x01, 0xF5, 0xEB, 0x05, 0xFF},
     C,
     0,
     0,
     0,
     true,
     0,
     -1,
     0},
    {"an operator holds for the operands after it: 2 * 3 4 = 24",
     {0xEB, 0x02, 0xF0, 0xEB, 0x03, 0xEB, 0x04, 0xF5, 0xEB, 0x18, 0xFF},
     C,
     0,
     0,
     0,
     true,
     0,
     -1,
     0},
    {"brackets add to a value: V1[2] = V1 + 2",
     {0x00, 0x01, 0xFD, 0xEB, 0x02, 0xFE, 0xF5, 0xEB, 0x07, 0xFF},
     C,
     5,
     0,
     0,
     true,
     0,
     -1,
     0},
    {"division by 0 gives 0",
     {0x00, 0x01, 0xF1, 0xEB, 0x00, 0xF5, 0xEB, 0x00, 0xFF},
     C,
     5,
     0,
     0,
     true,
     1,
     -1,
     0},
    {"remainder by 0 gives 0",
     {0x00, 0x01, 0xF4, 0x00, 0x02, 0xF5, 0xEB, 0x00, 0xFF},
     C,
     5,
     0,
     0,
     true,
     1,
     -1,
     0},
    {"Q10 < 10", {0xD7, 0x46, 0xF9, 0xEB, 0x0A, 0xFF}, C, 0, 0, 0, true, 0, -1, 0},
    {"code 60000 reads 0 with a report",
     {0xEA, 0x60, 0xF5, 0xEB, 0x00, 0xFF},
     C,
     0,
     0,
     0,
     true,
     1,
     -1,
     0},
    {"a lone operand is no condition", {0x00, 0x01, 0xFF}, C, 1, 0, 0, false, 1, -1, 0},
    {"&& after no comparison",
     {0x00, 0x01, 0xFB, 0x00, 0x02, 0xF5, 0x00, 0x02, 0xFF},
     C,
     1,
     0,
     0,
     false,
     1,
     -1,
     0},
    {"statement V1 = V1 + 1",
     {0x00, 0x01, 0xF5, 0x00, 0x01, 0xEE, 0xEB, 0x01, 0xFF},
     S,
     4,
     0,
     0,
     false,
     0,
     1,
     5},
    {"statement V10[V1] = 7 writes V13",
     {0x00, 0x0A, 0xFD, 0x00, 0x01, 0xFE, 0xF5, 0xEB, 0x07, 0xFF},
     S,
     3,
     0,
     0,
     false,
     0,
     13,
     7},
    {"statement B5 = 1 changes nothing",
     {0x27, 0x15, 0xF5, 0xEB, 0x01, 0xFF},
     S,
     0,
     0,
     0,
     false,
     0,
     10005,
     0},
    {"statement F3 = 9 sets F3",
     {0x9C, 0x43, 0xF5, 0xEB, 0x09, 0xFF},
     S,
     0,
     0,
     0,
     false,
     0,
     40003,
     1},
    {"statement to a constant is refused",
     {0xD7, 0x46, 0xF5, 0xEB, 0x09, 0xFF},
     S,
     0,
     0,
     0,
     false,
     1,
     -1,
     0},
    {"statement without =", {0x00, 0x01, 0xEE, 0xEB, 0x01, 0xFF}, S, 4, 0, 0, false, 1, 1, 4},
    {"statement through an index past V writes B: refused silently",
     {0x00, 0x01, 0xFD, 0xED, 0x10, 0x27, 0x00, 0x00, 0xF5, 0xEB, 0x01, 0xFF},
     S,
     0,
     0,
     0,
     false,
     0,
     10001,
     0},
    {"statement through a negative index",
     {0x00, 0x01, 0xEF, 0xEB, 0x05, 0xF5, 0xEB, 0x01, 0xFF},
     S,
     0,
     0,
     0,
     false,
     1,
     -1,
     0},
};

// The report count lives in the fixture so that the observer lambda can reach it through this.
struct ExpressionTest : ::testing::Test {
    int reports = 0;
    void SetUp() override {
        // Each test starts from a fresh engine state, and a fixed seed keeps any random draw
        // repeatable.
        reset_engine_state();
        seed_random(7);
        // TearDown clears this observer because it captures this, and no later test may call into
        // a destroyed fixture.
        set_report_observer([this](int, std::string_view) { ++reports; });
    }
    void TearDown() override { set_report_observer(nullptr); }

    // Copies code into slot 0 at offset at, ends code_size right after it and points running_pc at
    // its first byte. memcpy does no bounds check, so at plus code.size() must fit in s.code.
    void load(const Bytes& code, int32_t at = 0) {
        ScriptSlot& s = slot_state.script_slots[0];
        std::memcpy(s.code + at, code.data(), code.size());
        s.code_size = at + static_cast<int32_t>(code.size());
        script_state.running_pc = at;
    }
};

TEST_F(ExpressionTest, Cases) {
    for (const Case& c : kCases) {
        // Tables are reset for each row, so a statement row's write cannot leak into the next row.
        vars = VariableTables{};
        vars.v_vars[1] = c.v1;
        vars.v_vars[2] = c.v2;
        vars.v_vars[3] = c.v3;
        reports = 0;
        // Loading at offset 3 rather than 0 shows that evaluation starts from running_pc, not from
        // the start of the code. For example, a 12-byte row must leave the pc at 15.
        load(c.code, 3);
        EXPECT_EQ(evaluate_expression(c.mode, 0), c.result) << c.what;
        EXPECT_EQ(reports, c.reports) << c.what;
        // Every row expects all of its bytes to be consumed, including the rows that fail and
        // report.
        EXPECT_EQ(script_state.running_pc, 3 + static_cast<int32_t>(c.code.size())) << c.what;
        if (c.check_code >= 0) {
            EXPECT_EQ(read_variable(c.check_code), c.check_value) << c.what;
        }
    }
}

TEST_F(ExpressionTest, StatementClearsAFlagAndEvaluationStopsInsideTheCode) {
    vars.f_flags[0] = 0x08;
    // The flag byte starts with a single bit set, and that bit is the statement's target, so
    // clearing the target brings the whole byte back to 0.
    load({0x9C, 0x43, 0xF5, 0xEB, 0x00, 0xFF});
    evaluate_expression(EXPRESSION_STATEMENT, 0);
    EXPECT_EQ(vars.f_flags[0], 0);

    // No end byte: the walk ends with the code.
    vars.v_vars[1] = 5;
    // The code ends at byte 4, before any end byte, so the walk stops at code_size and the
    // condition fails.
    load({0x00, 0x01, 0xF5, 0xEB});
    EXPECT_FALSE(evaluate_expression(EXPRESSION_CONDITION, 0));
    EXPECT_EQ(script_state.running_pc, 4);

    // At most 256 tokens are read.
    Bytes many(300, 0xEE);
    many.push_back(0xFF);
    load(many);
    evaluate_expression(EXPRESSION_CONDITION, 0);
    EXPECT_EQ(script_state.running_pc, 256);
    // This evaluation starts where the previous one stopped, at 256, and must still return false.
    EXPECT_FALSE(evaluate_expression(EXPRESSION_CONDITION, 9));
}

// Each nonzero operator index shown is true for its pair of values, while index 0 is false even
// for two equal values.
TEST(CompareValues, EveryComparison) {
    EXPECT_TRUE(compare_values(2, 2, 1));
    EXPECT_TRUE(compare_values(2, 2, 7));
    EXPECT_TRUE(compare_values(1, 2, 2));
    EXPECT_TRUE(compare_values(3, 2, 3));
    EXPECT_TRUE(compare_values(2, 2, 4));
    EXPECT_TRUE(compare_values(-1, 2, 5));
    EXPECT_TRUE(compare_values(2, 2, 6));
    EXPECT_FALSE(compare_values(2, 2, 0));
}

}  // namespace
}  // namespace vesk
