/*
 * Checks the script compiler at every level: whole sources, single expressions and operands,
 * encoding detection, and source files on disk. R lays out one record as its line, body length and
 * body. cat joins records and adds the closing 0 byte, so expected code compares byte for byte
 * with the slice of compiler_state that code() returns. Every compile uses the one global
 * compiler_state, so each case calls reset_compiler first, except where a test is about what
 * carries over between scripts. Reports installs the report observer for its lifetime and keeps
 * compile reports apart from warnings, so cases can also check what they raise.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/compiler/commands.h"
#include "script/compiler/compiler.h"
#include "script/compiler/operands.h"
#include "script/compiler/source_encoding.h"
#include "shell/diagnostics.h"
#include "shell/engine_state.h"
#include "test_support.h"

namespace vesk {
namespace {

using Bytes = std::vector<uint8_t>;

// One record: source line, body length, body.
Bytes R(int line, const Bytes& body) {
    // A record takes three header bytes plus its body, so R(0, {7, 0}) is 5 bytes long. The
    // offsets worked out in the tests below are sums of these sizes.
    Bytes b;
    test::put_u16(b, static_cast<uint32_t>(line));
    test::put_u8(b, static_cast<uint32_t>(body.size()));
    for (uint8_t v : body)
        b.push_back(v);
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    // Because of this byte, even cat({}) is one byte long, which is what a source made only of
    // rule sections compiles to.
    out.push_back(0);  // end of the code
    return out;
}

// Only one Reports should be alive at a time. The destructor clears the observer outright, so a
// second, outer Reports would stop hearing anything once an inner one is destroyed.
struct Reports {
    std::vector<std::string> messages;  // compile reports
    std::vector<std::string> warnings;  // lines that build, but not to what they say
    Reports() {
        set_report_observer([this](int kind, std::string_view m) {
            // Any other kind of report fails the test at once, so a case cannot raise, for
            // example, a runtime report unnoticed.
            EXPECT_TRUE(kind == report_compile || kind == report_warning) << kind;
            (kind == report_warning ? warnings : messages).emplace_back(m);
        });
    }
    ~Reports() { set_report_observer(nullptr); }
};

Bytes code() {
    const CompilerState& c = compiler_state;
    // code_position counts the closing 0 byte, so this slice matches cat() output, which also ends
    // in 0.
    return Bytes(c.code.begin(), c.code.begin() + c.code_position);
}

Bytes compile(std::vector<std::string> lines, CompileOptions options = {}) {
    // The reset stops labels, pool entries and open blocks of an earlier case from leaking into
    // this one.
    reset_compiler();
    EXPECT_EQ(compile_source_lines("T", std::move(lines), options), 0);
    return code();
}

Bytes expression(std::string_view text) {
    reset_compiler();
    // A source made only of a rule section writes no records, so it leaves an initialised code
    // buffer. Rewinding code_position to 0 then makes the expression's bytes start the buffer,
    // ending in the 0xFF terminator.
    compile_source_lines("T", {"#RULE_ETC"}, {});  // an empty code to write into
    compiler_state.code_position = 0;
    compile_expression(text);
    return code();
}

// The record a source's appended end line compiles to. In most cases it carries the line number
// one past the last source line, so two lines give R(2, {END_CMD}).
constexpr uint8_t END_CMD = OP_RETURN;

struct SourceCase {
    const char* what;
    std::vector<std::string> lines;
    // Cases brace-initialise this: the first value sets the text-wait mode and the second the
    // bracket-name mode.
    CompileOptions options;
    Bytes expected;
    // Expected string pool in order of first use. Text, unknown commands, macro lines and speaker
    // names all land here, and text is upper-cased outside Shift-JIS pairs.
    std::vector<std::string> pool;
    std::vector<std::string> reports = {};
};

TEST(ScriptCompiler, SourceConstructs) {
    // A record body starts with its kind: 7 is a label with its index, and 1 is text with a
    // two-byte little-endian pool index (pool entry 4 is {1, 4, 0}). Brackets carry a type (0
    // plain or choice, 1 IF or ELSE, 2 LOOP) and a two-byte position. In the IF case, '=' (4
    // bytes), '\' (4) and the IF (10) put '{' at 18. Its operand is 32, just past its '}', and the
    // '}' holds 25, the first byte after the '{'.
    const SourceCase cases[] = {
        {"label, text, automatic wait, end",
         {":A", "X"},
         {},
         cat({R(0, {7, 0}), R(1, {1, 0, 0}), R(2, {4}), R(2, {END_CMD})}),
         {"X"}},
        {"mode 1 writes the automatic wait as KIND_END",
         {"a", "b"},
         {1, 0},
         cat({R(0, {1, 0, 0}), R(1, {0}), R(1, {1, 1, 0}), R(2, {0}), R(2, {END_CMD})}),
         {"a", "b"}},
        {"mode 2: a blank line after text waits, a second one is blank",
         {"a", "", ""},
         {2, 0},
         cat({R(0, {1, 0, 0}), R(1, {0}), R(1, {4}), R(2, {3}), R(3, {END_CMD})}),
         {"a"}},
        {"a trailing backslash drops the wait; one that is a trail byte does not",
         {"a\\", "\x83\\"},
         {},
         cat({R(0, {1, 0, 0}), R(1, {1, 1, 0}), R(2, {4}), R(2, {END_CMD})}),
         {"a", "\x83\\"}},
        {"a trailing yen sign drops the wait; a line of only one is empty text",
         {"a\x81\x8f", "\x81\x8f"},
         {},
         cat({R(0, {1, 0, 0}), R(1, {1, 1, 0}), R(2, {END_CMD})}),
         {"a", ""}},
        {"notes are cut after the first byte; comment lines; slashes",
         {"ab ;;note", ";;x", "  \t//x", "/x", "Ab "},
         {},
         cat({R(0, {1, 0, 0}), R(1, {4}), R(1, {2, 1, 0}), R(2, {3}), R(3, {2, 2, 0}),
              R(4, {1, 0, 0}), R(5, {4}), R(5, {END_CMD})}),
         {"ab ", ";;X", "/X"}},
        {"statement, label repeated, speaker lines",
         {"!V1=V1+1", ":L", ":l", ">$1", ">\x81\x90\x82\x52", ">Name", ">"},
         {},
         cat({R(0, {6, 0, 1, 0xF5, 0, 1, 0xEE, 0xEB, 1, 0xFF}), R(1, {7, 0}), R(2, {7, 0}),
              R(3, {12, 1}), R(4, {12, 3}), R(5, {13, 0, 0}), R(6, {13, 0xFF, 0xFF}),
              R(7, {END_CMD})}),
         {"NAME"},
         {"\x8f\x64\x95\xa1\x92\xe8\x8b`l"}},
        {"choice items: condition, none, unclosed, empty text, bullet",
         {"<(V1=2)Yes", "<No", "<(V1 x", "<", "\x81\x9cno"},
         {},
         cat({R(0, {10, 0, 0, 0, 1, 0xF5, 0xEB, 2, 0xFF}), R(1, {10, 1, 0, 0, 0, 0xF5, 0, 0, 0xFF}),
              R(2, {10, 2, 0, 0xFF}), R(3, {10, 0xFF, 0xFF, 0, 0, 0xF5, 0, 0, 0xFF}),
              R(4, {10, 1, 0, 0, 0, 0xF5, 0, 0, 0xFF}), R(5, {END_CMD})}),
         {"Yes", "No", "(V1 x"}},
        {"waits, blocks of IF and ELSE with end and back positions",
         {"=", "\\", "@IF V1=1", "{", "}", "@ELSE", "{", "}"},
         {},
         cat({R(0, {5}), R(1, {4}), R(2, {29, 0, 1, 0xF5, 0xEB, 1, 0xFF}),
              R(3, {8, 1, 32, 0}),  // end: after the '}' at 25
              R(4, {9, 1, 25, 0}),  // back: the body of the '{' at 18
              R(5, {30}), R(6, {8, 1, 50, 0}), R(7, {9, 1, 43, 0}), R(8, {END_CMD})}),
         {}},
        {"LOOP block jumps back to the LOOP record",
         {"@LOOP V1<3", "{", "!V1=V1+1", "}", "@LOOP", "{", "}"},
         {},
         cat({R(0, {41, 0, 1, 0xF9, 0xEB, 3, 0xFF}), R(1, {8, 2, 37, 0}),
              R(2, {6, 0, 1, 0xF5, 0, 1, 0xEE, 0xEB, 1, 0xFF}), R(3, {9, 2, 0, 0}),
              R(4, {41, 0, 0, 0xF5, 0, 0, 0xFF}), R(5, {8, 2, 61, 0}), R(6, {9, 2, 37, 0}),
              R(7, {END_CMD})}),
         {}},
        {"IF with an inline command and with an inline statement",
         {"@IF V1 = 1 @end", "@if V2=2 !V3=4"},
         {},
         cat({R(0, {29, 0, 1, 0xF5, 0xEB, 1, 0xFF}), R(0, {END_CMD}),
              R(1, {29, 0, 2, 0xF5, 0xEB, 2, 0xFF}), R(1, {6, 0, 3, 0xF5, 0xEB, 4, 0xFF}),
              R(2, {END_CMD})}),
         {}},
        {"an IF inline in an IF guards the record after it",
         {"@IF V1=1 @IF V2=2 !V3=4"},
         {},
         cat({R(0, {29, 0, 1, 0xF5, 0xEB, 1, 0xFF}), R(0, {29, 0, 2, 0xF5, 0xEB, 2, 0xFF}),
              R(0, {6, 0, 3, 0xF5, 0xEB, 4, 0xFF}), R(1, {END_CMD})}),
         {}},
        {"a stray lead byte before a blank does not lose the inline command",
         {"@IF V1=1 \x81 \x81@GO X"},
         {},
         cat({R(0, {29, 0, 1, 0xF5, 0xEB, 1, 0xFF}), R(0, {OP_GO, 0, 0}), R(1, {END_CMD})}),
         {"X"}},
        {"SELECT after text cancels the wait; items and end point at their records",
         {"Q?", "@SELECT", "{", "<A", "!V1=1", "\t<B", "{", "<C", "}", "}", "x"},
         {},
         cat({R(0, {1, 0, 0}), R(1, {0}),                      // 6: cancelled wait
              R(1, {33, 0xFF, 0xFF, 2, 30, 0, 52, 0, 90, 0}),  // 10
              R(2, {8, 0, 97, 0}),                             // 23
              R(3, {10, 1, 0, 0, 0, 0xF5, 0, 0, 0xFF}),        // 30
              R(4, {6, 0, 1, 0xF5, 0xEB, 1, 0xFF}),            // 42
              R(5, {10, 2, 0, 0, 0, 0xF5, 0, 0, 0xFF}),        // 52: tabs do not hide it
              R(6, {8, 0, 90, 0}),                             // 64
              R(7, {10, 3, 0, 0, 0, 0xF5, 0, 0, 0xFF}),        // 71: not an item of this block
              R(8, {9, 0, 71, 0}),                             // 83
              R(9, {9, 0, 30, 0}),                             // 90: the end position
              R(10, {1, 4, 0}), R(11, {4}), R(11, {END_CMD})}),
         {"Q?", "A", "B", "C", "x"}},
        {"SELECT after text and a blank line turns the record just before it into KIND_END",
         {"a", "", "@SELECT"},
         {},
         cat({R(0, {1, 0, 0}), R(1, {4}), R(1, {0}), R(2, {33, 0xFF, 0xFF, 0, 23, 0}),
              R(3, {END_CMD})}),
         {"a"}},
        {"mode 2: a // line after text ends the page",
         {"a", "\t//x"},
         {2, 0},
         cat({R(0, {1, 0, 0}), R(1, {0}), R(1, {4}), R(2, {END_CMD})}),
         {"a"}},
        {"SELECT with an operand and no block; CJMP defaults to S6; SWITCH; CLICKMAP",
         {"@SELECT V3", "x", "*cjmp", "@SWITCH", "@CLICKMAP map1"},
         {},
         cat({R(0, {33, 3, 0, 0, 9, 0}), R(1, {1, 0, 0}), R(2, {4}),
              R(2, {52, 0x0E, 0xCF, 0, 28, 0}), R(3, {42, 0, 35, 0}), R(4, {34, 1, 0, 0, 44, 0}),
              R(5, {END_CMD})}),
         {"x", "MAP1"}},
        {"local macro from a comment line, first occurrence only",
         {"#M\tV7", "!#M=#M"},
         {},
         cat({R(0, {2, 0, 0}), R(1, {6, 0, 7, 0xF5, 0xFF}), R(2, {END_CMD})}),
         {"#M\tV7"}},
        {"bracket-name mode 1: only the name is kept",
         {"\x81yAl\x81zhi"},
         {0, 1},
         cat({R(0, {13, 0, 0}), R(1, {END_CMD})}),
         {"AL"}},
        {"bracket-name mode 2: the whole line is the name; mode 0: text",
         {"\x81yAl\x81zhi"},
         {0, 2},
         cat({R(0, {13, 0, 0}), R(1, {END_CMD})}),
         {"\x81yAL\x81zHI"}},
        {"rule section: pool only, repeated lines kept, empty lines in the dictionary",
         {"#RULE_ETC", "a\tb ;;x", "a b", "", "; c", "#RULE_SPR", "#RULE_DIC", "", "A B//y"},
         {},
         cat({}),
         {"#RULE_ETC", "AB ", "A B", "#RULE_DIC", "", "A B"}},
        {"text before a rule header gets no wait; the appended end line is a section line",
         {"t", "#RULE_VIEWER"},
         {},
         cat({R(0, {1, 0, 0})}),
         {"t", "#RULE_VIEWER", "@END"}},
        {"unknown command keeps its text; bytes that are not Shift-JIS pass through",
         {"@Foo  Bar;;x", "\xff\x80z\x81"},
         {},
         cat({R(0, {14, 0, 0}), R(1, {1, 1, 0}), R(2, {4}), R(2, {END_CMD})}),
         {"Foo  Bar", "\xff\x80z\x81"},
         {"Syntax: FOO  BAR"}},
    };
    // Each case gets fresh Reports so its messages are counted alone. Warnings are not compared
    // here; the warning tests below cover them.
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.what);
        Reports reports;
        EXPECT_EQ(compile(c.lines, c.options), c.expected);
        EXPECT_EQ(compiler_state.string_pool.entries.items, c.pool);
        EXPECT_EQ(reports.messages, c.reports);
    }
}

TEST(ScriptCompiler, BlockTypesDoNotCarryOverToTheNextScript) {
    // The two scripts compile back to back with no reset between them. The check is that nothing
    // of A's LOOP block survives into B.
    reset_compiler();
    ASSERT_EQ(compile_source_lines("A", {"@LOOP V1<3", "{", "}"}, {}), 0);
    ASSERT_EQ(compile_source_lines("B", {"x", "{", "}"}, {}), 0);
    // B's code starts again at 0: text 0..6, its wait 6..10, '{' 10..17 and '}' 17..24. Both
    // brackets carry type 0, not the LOOP type 2 left by A.
    EXPECT_EQ(code(), cat({R(0, {1, 0, 0}), R(1, {4}), R(1, {8, 0, 24, 0}), R(2, {9, 0, 17, 0}),
                           R(3, {END_CMD})}));
}

TEST(ScriptCompiler, ALongChainOfInlineIfsEndsWithTheCodeLimit) {
    Reports reports;
    // Each statement record is 3 header bytes plus a 7-byte body, which leaves a few thousand
    // bytes below the code limit for the chain.
    std::vector<std::string> lines(5990, "!V1=1");  // 59900 bytes of code
    std::string chain;
    for (int i = 0; i < 20000; ++i)
        chain += "@IF ";
    // Every '@IF ' adds another record on the same line, so the chain runs past the code limit.
    // The compile must then stop with one report, not one per IF.
    lines.push_back(chain + "@GO X");
    reset_compiler();
    EXPECT_EQ(compile_source_lines("T", lines, {}), 1);
    EXPECT_EQ(reports.messages.size(), 1u);
}

TEST(ScriptCompiler, LabelsAndTheirPositions) {
    Reports reports;
    // Labels match case-insensitively (':L' and ':l' share an index in SourceConstructs), but ':a
    // ' keeps its trailing blank and so is a third label. Each name is stored as first written.
    compile({":A", "X", ":b", ":a "});
    EXPECT_EQ(compiler_state.label_names.items, (std::vector<std::string>{"A", "b", "a "}));
    // A label's position is the offset just past its own record. ':A' ends at 5, and 'X' (6 bytes)
    // plus its automatic wait (4) bring ':b' to 15..20.
    EXPECT_EQ(compiler_state.label_positions[0], 5);
    EXPECT_EQ(compiler_state.label_positions[1], 20);
    EXPECT_TRUE(reports.messages.empty());
}

struct ExpressionCase {
    const char* text;
    Bytes expected;
};

TEST(ScriptCompiler, ExpressionByteCode) {
    // Literals pick the shortest form: 0xEB plus one byte up to 255, 0xEC plus two little-endian
    // bytes up to 32767, and 0xED plus four bytes beyond. For example 300 is 0x012C, giving EC 2C
    // 01, and 70000 is 0x011170, giving ED 70 11 01 00. A '!' or an unknown letter ends or skips
    // input, and every expression ends in 0xFF.
    const ExpressionCase cases[] = {
        {"V1=2", {0x00, 0x01, 0xF5, 0xEB, 0x02, 0xFF}},
        {"v1 = 2 ;;note", {0x00, 0x01, 0xF5, 0xEB, 0x02, 0xFF}},
        {"V1=2 // note", {0x00, 0x01, 0xF5, 0xEB, 0x02, 0xFF}},
        {"Q10", {0xD7, 0x46, 0xFF}},
        {"F300", {0x9D, 0x6C, 0xFF}},
        {"V", {0x00, 0x00, 0xFF}},
        {"G99 B29999", {0xD7, 0x3B, 0x9C, 0x3F, 0xFF}},
        {"E999 D1 R2 S3 L99 Q1899",
         {0xC7, 0x37, 0xC7, 0x39, 0xCB, 0x22, 0xCF, 0x0B, 0xD3, 0x53, 0xDE, 0xA7, 0xFF}},
        {"B123456", {0x57, 0x49, 0xEB, 0x06, 0xFF}},  // five digits, then a literal
        {"255 256 32767 32768",
         {0xEB, 0xFF, 0xEC, 0x00, 0x01, 0xEC, 0xFF, 0x7F, 0xED, 0x00, 0x80, 0x00, 0x00, 0xFF}},
        {"300", {0xEC, 0x2C, 0x01, 0xFF}},
        {"70000", {0xED, 0x70, 0x11, 0x01, 0x00, 0xFF}},
        {"$FF", {0xEB, 0xFF, 0xFF}},
        {"$ (1a0", {0xEC, 0xA0, 0x01, 0xFF}},
        {"$V1", {0xEB, 0x00, 0x00, 0x01, 0xFF}},  // an empty hex run reads 0
        {"+-*/%[]", {0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xFD, 0xFE, 0xFF}},
        {"<> > >= => < <= =< == & && | ||",
         {0xF6, 0xF7, 0xF8, 0xF8, 0xF9, 0xFA, 0xFA, 0xF5, 0xF5, 0xFB, 0xFB, 0xFC, 0xFC, 0xFF}},
        {"(V1=2)@GO", {0x00, 0x01, 0xF5, 0xEB, 0x02, 0xFF}},
        {"V1!=2", {0x00, 0x01, 0xFF}},
        {"V1=\x81\x40\x83V2", {0x00, 0x01, 0xF5, 0xEB, 0x02, 0xFF}},  // trail '@' and 'V'
        {"X,Y:Z1", {0xEB, 0x01, 0xFF}},
        {"", {0xFF}},
    };
    Reports reports;
    for (const ExpressionCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(expression(c.text), c.expected);
    }
    // None of the inputs above raises a report, including the ones with unknown letters or stray
    // signs.
    EXPECT_TRUE(reports.messages.empty());
    reset_compiler();
    // Both calls below write into one buffer without a reset between them, so the second starts
    // where the first ended.
    compile_source_lines("T", {"#RULE_ETC"}, {});
    compiler_state.code_position = 0;
    EXPECT_EQ(compile_expression("v1=2@X"), 5);
    EXPECT_EQ(compile_expression("v1"), 3);
}

TEST(ScriptCompiler, ExpressionRangeErrors) {
    // Each name is tested just past its range; the in-range edges (B29999, Q1, Q1899, E999, L99)
    // appear in ExpressionByteCode.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"V10000", "V10000"}, {"B30000", "B30000"}, {"F10000", "F10000"}, {"E1000", "E1000"},
        {"G100", "G100"},     {"D1000", "D1000"},   {"R1000", "R1000"},   {"S1000", "S1000"},
        {"L100", "L100"},     {"Q0", "Q0"},         {"Q1900", "Q1900"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Reports reports;
        // Whatever the variable, an out-of-range operand compiles to the same three bytes. It
        // raises exactly one report: a fixed prefix followed by the operand as written.
        EXPECT_EQ(expression(c.text), (Bytes{0xEA, 0xFF, 0xFF}));
        ASSERT_EQ(reports.messages.size(), 1u);
        EXPECT_EQ(reports.messages[0],
                  std::string("\x95\xcf\x90\x94\x94\xcd\x88\xcd\x8a\x4f ") + c.message);
    }
}

TEST(ScriptCompiler, VariableOperands) {
    // Each letter adds its index to a base: B from 10000, F from 40000, E 50000, D 51000, R 52000,
    // S 53000, L 54000 and G 55000. So F300 gives 40300, and a bare number gives 55100 plus its
    // value (5 gives 55105, and 12X reads 12). An empty or unknown name gives 0xFFFF, and a blank
    // ends the name, so 'V 3' is V0.
    const struct {
        const char* text;
        int32_t code;
    } cases[] = {
        {"S6", 53006},     {"5", 55105},    {"", 0xFFFF},   {"X1", 0xFFFF}, {"V", 0},
        {"B20000", 30000}, {"F300", 40300}, {"E1", 50001},  {"D2", 51002},  {"R3", 52003},
        {"L4", 54004},     {"G99", 55099},  {"12X", 55112}, {"V 3", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode_variable_operand(c.text), c.code) << c.text;
    }
}

// A '!' ends a condition and a part without a comparison counts as false: such conditions
// compile as they always did and are warned of, echoed as written; correct ones are not.
TEST(ScriptCompiler, ConditionsThatTestOtherwiseThanTheyReadAreWarnings) {
    const struct {
        std::string line;
        std::string warning;  // "" for none
    } cases[] = {
        {"@IF V1!=3",
         "IF V1!=3: a condition ends at \"!\", which leaves V1: it compares nothing and is "
         "always false; not equal is written <>"},
        {"@IF V20 != 1 @JMP END_BAD",
         "IF V20 != 1 @JMP END_BAD: a condition ends at \"!\", which leaves V20: it compares "
         "nothing and is always false; not equal is written <>"},
        {"@if v1 != 3 @GO X",
         "IF v1 != 3 @GO X: a condition ends at \"!\", which leaves v1: it compares nothing and "
         "is always false; not equal is written <>"},
        {"@LOOP V2!=0",
         "LOOP V2!=0: a condition ends at \"!\", which leaves V2: it compares nothing and is "
         "always false; not equal is written <>"},
        {"<(f3 ! = 1)Go",
         "choice f3 ! = 1: a condition ends at \"!\", which leaves f3: it compares nothing and "
         "is always false; not equal is written <>"},
        {"@IF V1=1 && V2!=3",
         "IF V1=1 && V2!=3: a condition ends at \"!\", which leaves V1=1 && V2: a part of it "
         "compares nothing and counts as false; not equal is written <>"},
        {"@IF V1=1 !=3",
         "IF V1=1 !=3: a condition ends at \"!\", which leaves V1=1; not equal is written <>"},
        {"@IF !=1",
         "IF !=1: a condition ends at \"!\", which leaves nothing: it is always false; not "
         "equal is written <>"},
        {"@IF V1",
         "IF V1: the condition compares nothing (=, <>, <, >, <=, >=) and is always "
         "false"},
        {"@IF V1 @GO X",
         "IF V1 @GO X: the condition compares nothing (=, <>, <, >, <=, >=) and is "
         "always false"},
        {"@IF @GO X",
         "IF @GO X: the condition compares nothing (=, <>, <, >, <=, >=) and is always "
         "false"},
        {"@LOOP V1+1",
         "LOOP V1+1: the condition compares nothing (=, <>, <, >, <=, >=) and is "
         "always false"},
        {"<(V2)Go",
         "choice V2: the condition compares nothing (=, <>, <, >, <=, >=) and is "
         "always false"},
        {"@IF V1=1&&V2",
         "IF V1=1&&V2: a part of the condition compares nothing (=, <>, <, >, "
         "<=, >=) and counts as false"},
        {"@IF V1||V2=1",
         "IF V1||V2=1: a part of the condition compares nothing (=, <>, <, >, "
         "<=, >=) and counts as false"},
        {"@IF V1=1 &&",
         "IF V1=1 &&: a part of the condition compares nothing (=, <>, <, >, <=, "
         ">=) and counts as false"},
        // Correct conditions, statements and the forms that mean no condition at all.
        {"@IF V1=3", ""},
        {"@IF V1<>3", ""},
        {"@IF V1==3", ""},
        {"@IF V1=1 !V2=3", ""},
        {"@IF V1=1 @GO X", ""},
        {"@IF V1>=1&&V2=<2||V3>1", ""},
        {"@IF V1[2]=$FF", ""},
        {"@IF V251=V252 ;; 251 and 252 are && and ||", ""},
        {"@IF V1=1 ;; not V1!=1", ""},
        {"@LOOP", ""},
        {"@LOOP V1<3", ""},
        {"<()Go", ""},
        {"<(Go", ""},
        {"<Go", ""},
        {"<(V1=1)Go", ""},
        {"!V1=V1+1", ""},
        {"!V1", ""},
    };
    // Every case follows a full-width text line that draws no warning of its own, so any warning
    // comes from the case's line. reports.messages must stay empty because these conditions still
    // compile without error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Reports reports;
        reset_compiler();
        compile_source_lines("T", {"\x82\xa0", c.line}, {});
        EXPECT_TRUE(reports.messages.empty());
        EXPECT_EQ(reports.warnings, c.warning.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{c.warning});
    }
    // Compiled as before the warning: IF tests V1, and "=3" is its inline statement.
    Reports reports;
    // The IF body holds only V1 and the terminator. The '=3' left after the '!' becomes a
    // statement record on the same source line.
    EXPECT_EQ(compile({"@IF V1!=3"}),
              cat({R(0, {OP_IF, 0x00, 0x01, 0xFF}), R(0, {KIND_STATEMENT, 0xF5, 0xEB, 0x03, 0xFF}),
                   R(1, {END_CMD})}));
}

// The first line that is not Shift-JIS, and what it is instead; none in Shift-JIS text,
// whatever its Japanese, half-width katakana and user-defined characters. The file is judged
// as a whole: its lines that are also well-formed UTF-8 are Shift-JIS beside a line that is
// only Shift-JIS, or when their UTF-8 reading is no text. The lines come out as split_lines
// makes them.
TEST(ScriptCompiler, SourcesThatAreNotShiftJisAreFound) {
    using E = SourceEncoding;
    // Shift-JIS lines that are well-formed UTF-8 too: a speaker, another, a name alone (U+A8CE
    // and U+A88E, Saurashtra, in UTF-8), a choice and a comment in half-width katakana.
    const std::string rinko = "\xea\xa3\x8e\x71", yoko = "\xea\xa2\x8e\x71";
    const std::string both_ways =
        ">" + rinko + "\r\n>" + yoko + "\r\n" + rinko + "\r\n<\xca\xb2\r\n; \xc5\xb2\r\n";
    const std::string aiu = "\x82\xa0\x82\xa2\x82\xa4\r\n";  // only Shift-JIS
    // "あい" in UTF-8 decodes as code page 932 too; "あ" alone does not.
    const std::string utf8_ai = "\xe3\x81\x82\xe3\x81\x84\r\n", utf8_a = "\xe3\x81\x82\r\n";
    const struct {
        const char* what;
        std::string text;
        int32_t line;
        E encoding;
        bool byte_order_mark;
    } cases[] = {
        {"UTF-8 Japanese", "ok\r\n" + utf8_ai, 1, E::utf8, false},
        {"UTF-8 Latin", "ok\nok\r\ncaf\xc3\xa9\n", 2, E::utf8, false},
        {"UTF-8 read both ways, then only UTF-8", "ok\r\n" + utf8_ai + "ok\r\n" + utf8_a, 1,
         E::utf8, false},
        {"Shift-JIS with a UTF-8 line", aiu + utf8_ai + utf8_a, 2, E::utf8, false},
        {"UTF-8 mark", "\xef\xbb\xbfok\r\n", 0, E::utf8, true},
        {"UTF-16LE mark", std::string("\xff\xfeo\0k\0\r\0\n\0", 10), 0, E::utf16, true},
        {"UTF-16BE mark", std::string("\xfe\xff\0o\0k", 6), 0, E::utf16, true},
        {"UTF-16 no mark", std::string("o\0k\0\r\0\n\0o\0", 10), 0, E::utf16, false},
        {"a stray zero byte", std::string("ok\r\nok\r\nA\0B\r\n", 11), 2, E::other, false},
        {"refused by code page 932", "ok\r\n\x82\xa0\r\n\x85\x40\r\n", 2, E::other, false},
        {"a lone lead byte", "ok\r\n\x82", 1, E::other, false},
        {"lines split at a lone CR", "ok\rok\r\x80\r", 2, E::other, false},
        // Shift-JIS: kana and kanji (some of whose bytes are UTF-8 leads), half-width kana,
        // a trail byte 0x5C, the user-defined area.
        {"Shift-JIS",
         "\x82\xa0\x82\xa2\r\n\xe3\x81\x82\xa0\r\n\xb1\xb2\xb3\r\n\x95\x5c\r\n"
         "\xf0\x40\r\n\x90\xaf\x93\x94\x82\xe8\x82\xcc\x96\xa6\r\n",
         -1, E::shift_jis, false},
        {"Shift-JIS lines that are UTF-8 too, alone", "@BG A\r\n" + both_ways, -1, E::shift_jis,
         false},
        {"the same beside a line only Shift-JIS", both_ways + aiu, -1, E::shift_jis, false},
        {"UTF-8 Japanese beside a line only Shift-JIS", utf8_ai + aiu, -1, E::shift_jis, false},
        {"UTF-8 Japanese beside one that reads as no text", utf8_ai + "<\xca\xb2", -1, E::shift_jis,
         false},
        {"ASCII", "@BG a\r\n", -1, E::shift_jis, false},
        {"empty", "", -1, E::shift_jis, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // lines starts with a stale entry, so the equality with split_lines below also shows that
        // split_source_lines replaces the vector's contents rather than appending to them.
        std::vector<std::string> lines = {"left from before"};
        const SourceEncodingFault f = split_source_lines(c.text, lines);
        EXPECT_EQ(f.line, c.line);
        EXPECT_EQ(f.encoding, c.encoding);
        EXPECT_EQ(f.byte_order_mark, c.byte_order_mark);
        EXPECT_EQ(lines, split_lines(c.text));
    }
    // Lines after a zero byte are left out, as split_lines leaves them.
    for (const std::string& text :
         {std::string("ab\r\n\0cd\r\n", 9), std::string("ab\0cd\r\nef", 10), std::string("\0ab", 3),
          std::string("ab\r\ncd\0", 7), std::string("\r\n\r\n\n\r")}) {
        std::vector<std::string> lines;
        split_source_lines(text, lines);
        EXPECT_EQ(lines, split_lines(text));
    }
}

// The message window skips every single byte of a text as it types it: a text line holding
// half-width letters, digits, signs or katakana is warned of with what vanishes. Tags, name
// placeholders, comments and the click-wait mark are no text, blanks show nothing anyway, and
// staff-roll lines are drawn whole. "犯人はAさん。123年" shows as "犯人はさん。年".
TEST(ScriptCompiler, HalfWidthCharactersOfTextLinesAreWarnings) {
    const std::string a = "\x82\xa0";                      // "あ"
    const std::string kanji = "\x94\xc6\x90\x6c\x82\xcd";  // "犯人は"
    const std::string tail =
        " not show: the message window draws no half-width characters; "
        "write them full-width";
    const struct {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::string> warnings;
        // The script name defaults to T; the _DEF case shows that the macro-definition script
        // draws no text warnings.
        std::string name = "T";
    } cases[] = {
        {"letters and digits",
         {kanji + "A\x82\xb3\x82\xf1\x81\x42"
                  "123\x94\x4e"},
         {"\"A\", \"123\" do" + tail}},
        {"half-width katakana", {"\xb1\xb2\xb3" + a}, {"\"\xb1\xb2\xb3\" does" + tail}},
        {"signs, and the blanks between", {a + "!? ok" + a}, {"\"!? ok\" does" + tail}},
        {"a '[' without its ']' takes the next character along",
         {a + "[" + a},
         {"\"[" + a + "\" does" + tail}},
        {"a placeholder that is none", {a + "$5"}, {"\"$5\" does" + tail}},
        {"what a macro puts in", {"#N\tA", a + "#N"}, {"\"A\" does" + tail}},
        {"tags, ruby and placeholders",
         {a + "[C F00]" + a + "[~\x82\xe9\x82\xd1]" + a + "$0" + a + "[CV AK_001]", "$3" + a},
         {}},
        {"a tag holds at least one character", {a + "[]]" + a}, {}},
        {"notes and the click-wait marks",
         {a + " ;; note", a + "// note", a + "\\", a + "\x81\x8f"},
         {}},
        {"blanks", {a + " " + a + "\t"}, {}},
        {"lines that are no text", {">Ann", "<Yes", "; note", "@BG A", "!V1=1", ":L"}, {}},
        {"the staff roll draws its lines whole",
         {"@ROLLMODE 1,640,900,40", "ABC", "@ROLLMODE 0", "DEF"},
         {"\"DEF\" does" + tail}},
        {"_DEF is never run", {"defs", "#M\t1"}, {}, "_DEF"},
    };
    // A line naming several runs gets one warning, which quotes each run and switches 'does' to
    // 'do'.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reports reports;
        reset_compiler();
        compile_source_lines(c.name, c.lines, {});
        EXPECT_TRUE(reports.messages.empty());
        EXPECT_EQ(reports.warnings, c.warnings);
    }
    // A source already warned of as not Shift-JIS gets no more warnings of its text.
    Reports reports;
    reset_compiler();
    compile_source_lines("T", {"ABC"}, {}, false);
    EXPECT_TRUE(reports.warnings.empty());
}

// A fixed message prefix for bracket errors. Each report appends the source that caused it: '}'
// for a stray close, or '@end' for a block still open when the appended end line arrives.
const char kBadBlock[] =
    "\x83u\x83\x8d\x83\x62\x83N { } \x82\xaa\x82\xa8\x82\xa9\x82\xb5\x82\xa2\x81\x42";

TEST(ScriptCompiler, BlockErrors) {
    {
        Reports reports;
        // A stray '}' is reported and compiled as a KIND_END record, a body of just 0.
        EXPECT_EQ(compile({"}"}), cat({R(0, {0}), R(1, {END_CMD})}));
        EXPECT_EQ(reports.messages, (std::vector<std::string>{std::string(kBadBlock) + "}"}));
    }
    {
        // A block left open: reported, and its end points at the closing 0 byte.
        Reports reports;
        // The '{' record is 7 bytes and END is 4, so the unclosed block's end position 11 is the
        // offset of the closing 0 byte.
        EXPECT_EQ(compile({"{"}), cat({R(0, {8, 0, 11, 0}), R(1, {END_CMD})}));
        EXPECT_EQ(reports.messages, (std::vector<std::string>{std::string(kBadBlock) + "@end"}));
    }
    {
        Reports reports;
        std::vector<std::string> lines(10, "{");
        lines.insert(lines.end(), 9, "}");
        Bytes got = compile(lines);
        EXPECT_EQ(reports.messages,
                  (std::vector<std::string>{
                      "\x83u\x83\x8d\x83\x62\x83N\x83l\x83X\x83g\x82\xaa\x31\x30\x92i\x82\xf0\x92"
                      "\xb4\x82\xa6\x82\xbd\x81\x42{"}));
        EXPECT_EQ(Bytes(got.begin() + 9 * 7, got.begin() + 9 * 7 + 4), R(9, {0}));
    }
    {
        // A choice block whose source ends inside it: items found, end at the closing 0.
        Reports reports;
        Bytes got = compile({"@SWITCH", "{", "<a"});
        // SWITCH (9 bytes) puts '{' at 9..16, the item at 16..28 and END at 28..32. The SWITCH
        // therefore lists one item at 16 and an end at 32, the closing 0 byte.
        EXPECT_EQ(got, cat({R(0, {42, 1, 16, 0, 32, 0}), R(1, {8, 0, 32, 0}),
                            R(2, {10, 0, 0, 0, 0, 0xF5, 0, 0, 0xFF}), R(3, {END_CMD})}));
        EXPECT_EQ(reports.messages.size(), 1u);
    }
}

TEST(ScriptCompiler, LimitsOfTheLayoutAreReported) {
    {
        Reports reports;
        std::vector<std::string> lines;
        for (int i = 0; i < 257; ++i)
            lines.push_back(":L" + std::to_string(i));
        Bytes got = compile(lines);
        EXPECT_EQ(compiler_state.label_names.count(), 256);
        EXPECT_EQ(Bytes(got.begin() + 256 * 5, got.begin() + 256 * 5 + 4), R(256, {0}));
        EXPECT_EQ(reports.messages,
                  (std::vector<std::string>{
                      "\x83\x89\x83x\x83\x8b\x90\x94\x82\xaa\x32\x35\x36\x92\xb4L256"}));
    }
    {
        // A record body over 255 bytes becomes KIND_END.
        Reports reports;
        // Each '+V1' adds 3 bytes, so ninety of them push the statement body well past the 255
        // that one length byte can hold.
        std::string long_statement = "!V1=0";
        for (int i = 0; i < 90; ++i)
            long_statement += "+V1";
        EXPECT_EQ(compile({long_statement}), cat({R(0, {0}), R(1, {END_CMD})}));
        EXPECT_EQ(reports.messages,
                  (std::vector<std::string>{
                      "\x83R\x83}\x83\x93\x83h\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xe9"}));
    }
    // Code, pool and pending slots beyond the layout stop the compile, refused.
    const struct {
        const char* what;
        std::vector<std::string> lines;
    } refused[] = {
        {"code", std::vector<std::string>(7000, "!V1=1")},
        {"pool",
         [] {
             std::vector<std::string> l{"#RULE_ETC"};
             for (int i = 0; i < 70000; ++i)
                 l.push_back(std::to_string(i));
             return l;
         }()},
        {"pending slots",
         [] {
             std::vector<std::string> l{"@SELECT", "{"};
             l.insert(l.end(), 100, "<a");
             l.push_back("}");
             return l;
         }()},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        Reports reports;
        reset_compiler();
        EXPECT_EQ(compile_source_lines("T", r.lines, {}), 1);
        EXPECT_EQ(reports.messages.size(), 1u);
        // A refused compile still leaves code_position inside the code buffer, whatever it had
        // written.
        EXPECT_LE(compiler_state.code_position, MAX_SCRIPT_CODE - 1);
    }
}

TEST(ScriptCompiler, SourcesAndGlobalMacros) {
    test::TempDir dir;
    // _DEF.S defines #N twice, and the later V5 wins. '#S Z' uses a blank instead of a tab and
    // defines nothing, so only #N and #W become global macros.
    dir.write("_DEF.S", std::string("#N\tnot read\r\n#N\tV5\r\n#S Z\r\n#W\tworld\r\n"));
    dir.write("A.S", std::string("say #N #N #W\r\n#W\tx\r\n"));
    reset_engine_state();
    // Source names and paths are added in parallel, so index i of each table describes the same
    // file. Lookups ignore case, since 'a' finds A.
    source_table.names.add("A");
    source_table.paths.add(dir.file("A.S"));
    // Without _DEF the first compile is refused and later ones go ahead without macros.
    EXPECT_EQ(compile_script_source("a", {}), 1);
    EXPECT_EQ(compile_script_source("a", {}), 0);
    EXPECT_EQ(compiler_state.string_pool.entries.at(0), "say #N #N #W");

    reset_compiler();
    source_table.names.add("_DEF");
    source_table.paths.add(dir.file("_DEF.S"));
    // b has no registered source, so it is refused even once _DEF exists.
    EXPECT_EQ(compile_script_source("b", {}), 1);
    EXPECT_EQ(compile_script_source("A", {}), 0);
    EXPECT_EQ(compiler_state.script_name, "A");
    EXPECT_EQ(compiler_state.global_macro_names.items, (std::vector<std::string>{"#N", "#W"}));
    // Each macro replaces its first occurrence; a comment line is substituted too.
    EXPECT_EQ(compiler_state.string_pool.entries.items,
              (std::vector<std::string>{"say V5 #N world", "world\tx"}));
    // The source table lives in engine state, so it is cleared here so that no later test sees
    // these files.
    reset_engine_state();
}

}  // namespace
}  // namespace vesk
