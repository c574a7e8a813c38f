// Command lines to their record bytes: the keyword table's matching order and every
// operand form.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "script/compiler/commands.h"
#include "script/compiler/compiler.h"
#include "shell/diagnostics.h"

namespace vesk {
namespace {

using Bytes = std::vector<uint8_t>;

// Parses whitespace-separated hex byte text such as "10 01 00 00" into four bytes, and empty text
// into an empty vector. std::stoul throws std::invalid_argument on a token that is not hex, and
// the cast keeps only the low 8 bits of a wider value.
Bytes hex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte)
        out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    return out;
}

// The bodies (kind and operands) of every record of source line 0, one after another.
Bytes line_zero_bodies() {
    // Reads the state that compile_source_lines has just filled, so it must be called after a
    // compile.
    const CompilerState& c = compiler_state;
    Bytes out;
    ScriptRecord r;
    // Walks records from position 0 up to code_position, moving on by r.next(), and stops as soon
    // as read_script_record refuses a position.
    for (int32_t pos = 0; read_script_record(c.code.data(), c.code_position, pos, r);
         pos = r.next()) {
        if (r.source_line != 0) break;
        // Each record's first three bytes are its header, so the body copied here runs from
        // r.position + 3 up to the next record.
        out.insert(out.end(), c.code.begin() + r.position + 3, c.code.begin() + r.next());
    }
    return out;
}

// One compiled line with its expected body bytes and pool entries. It also holds the expected
// counts of error reports and of warnings, which are counted apart.
struct Case {
    std::string line;
    std::string body;  // hex bytes
    std::vector<std::string> pool = {};
    int reports = 0;
    int warnings = 0;  // numbers too wide for their operands: written all the same
};

// Each row compiles one line from a fresh compiler state, then compares the line's bodies, the
// string pool, and the counts of reports and warnings.
TEST(CommandKeywords, EveryOperandFormCompilesToItsLayout) {
    // Word operands come out little-endian: 500 is 0x01F4 and gives "F4 01". The warnings show
    // that 60000 (0xEA60) and $FFFF are flagged as too wide for SLEEP, while SHAKE takes -32768
    // and 32767 without a warning. For "@READFLAG 1,3000000000,0" the low 32 bits of 0xB2D05E00
    // are written as "00 5E D0 B2", along with one warning.
    const Case cases[] = {
        // Transition codes and the BG family.
        {"@BG pic", "10 01 00 00", {"PIC"}},
        {"@bg pic,300", "10 82 00 00", {"PIC"}},
        {"@BG pic,128", "10 80 00 00", {"PIC"}},
        {"@BG pic,12899", "10 FF 00 00", {"PIC"}},
        {"@BG pic,99999", "10 FF 00 00", {"PIC"}, 0, 1},
        {"@BG pic,-1", "10 FF 00 00", {"PIC"}, 0, 1},
        {"@GRA pic,3", "10 03 00 00", {"PIC"}},
        {"@BGKEEP pic", "11 01 00 00", {"PIC"}},
        {"@BG ,5", "00", {}, 1},  // no picture: no body, a defined end record instead
        {"@BG\tpic", "0E 00 00", {"BG\tpic"}, 1},
        {"@OVR o", "38 01 00 00", {"O"}},
        {"@CLRS", "13 01"},
        {"@CLRB 1000", "13 89"},
        {"@UPDATE", "4F 00"},
        {"@UPDATE 2", "4F 02"},
        // SPR: digits set the transition, everything else (empty too) is a name.
        {"@SPR a,5,,b", "12 05 03 00 00 FF FF 01 00", {"A", "B"}},
        {"@SPR", "12 01 00"},
        {"@SPRITE", "12 01 01 00 00", {"ITE"}},
        {"@SPR a,b,c,d,e,f", "12 01 05 00 00 01 00 02 00 03 00 04 00", {"A", "B", "C", "D", "E"}},
        {"@SPR a,13000", "12 FF 01 00 00", {"A"}, 0, 1},
        // Whole parameters and single fields as strings.
        {"@CV v0 1", "14 00 00", {"V01"}},
        {"@SE a b", "15 00 00", {"AB"}},
        {"@SELOOP x,3", "16 00 00 03", {"X"}},
        {"@SEOFF 2", "17 02"},
        {"@XFADE x", "18"},
        {"@MUSIC -1", "19 FF FF"},
        {"@JMP scr:lab", "1A 00 00 00", {"SCR:LAB"}},
        {"@CHAIN scr", "1A 01 00 00", {"SCR"}},
        {"@CALL a:b", "1B 00 00", {"A:B"}},
        {"@GO lab", "1C 00 00", {"LAB"}},
        {"@TITLE t", "2C 00 00", {"T"}},
        {"@MULTI a,b", "5A 00 00", {"A"}},
        {"@MASK m,1", "2E 00 00", {"M,1"}},
        {"@MAP m", "2F 00 00", {"M"}},
        {"@ANIM op", "41 00 00", {"OP"}},
        {"@GRA_ENTRY cg1", "4D 00 00", {"CG1"}},
        {"@SAVE_THMB th,x", "60 00 00", {"TH"}},
        // Commands without operands, and rows that a longer keyword must not shadow.
        {"@ELSE", "1E"},
        {"@END", "1F"},
        {"@RETURN", "1F"},
        {"@STOP", "20"},
        {"@GAMEINIT", "28"},
        {"@GAMECLR", "31"},
        {"@GAME", "4E"},
        {"@CLICK", "53"},
        {"@CLS", "54"},
        {"@VSYNC", "48"},
        {"@EXITGAME", "32"},
        {"@CONFIG", "36"},
        {"@BREAK", "43"},
        {"@MEMCLR", "59"},
        {"@LOOP", "29 00 00 F5 00 00 FF"},
        {"@EOC", "0E 00 00", {"EOC"}, 1},
        {"@IF(V1=1)", "0E 00 00", {"IF(V1=1)"}, 1},
        // Bytes, words and double words.
        {"@SHAKE 1,-2,$10", "23 01 FE FF 10 00"},
        {"@SLEEP 500", "26 F4 01"},
        {"@UNTIL cv", "27 01"},
        {"@UNTIL SE", "27 02"},
        {"@UNTIL", "27 00"},
        {"@SAVECTRL 3", "2D 03"},
        {"@MAINTENANCE 2", "42 02"},
        {"@DBG_MODE 1", "30 01"},
        {"@LOAD 3", "33 03"},
        {"@VIEWER 2", "37 02"},
        {"@MAKE_MASK 5", "44 05"},
        {"@TW_SET 1", "45 01"},
        {"@SPECIAL 9", "4A 09"},
        {"@TW_MODE 2", "5C 02"},
        {"@TRANS_SPR 1,128", "5D 01 80"},
        {"@WIN_OPEN 500", "24 F4 01"},
        {"@WIN_CLOSE 500", "25 F4 01"},
        {"@DICT 300", "5F 2C 01"},
        {"@OUT_SPR 1,2,3,4", "51 01 02 00 03 00 04 00"},
        {"@OBJ_DEL -1", "3C FF"},
        {"@DEL_CHAR -5", "58 FF"},
        {"@DEL_CHAR 4", "58 04"},
        {"@ROLLMODE 1,2,3", "4C 01 02 00 03 00 28"},
        {"@ROLLMODE 1,2,3,7", "4C 01 02 00 03 00 07"},
        {"@IN_SPR 1,2,3", "50 01 02 00 03 00 00 00"},
        {"@MOV_SPR 1,2,3,4", "52 01 02 00 03 00 04 00"},
        {"@POS_SPR 1,2,3,4", "55 01 02 00 03 00 04 00"},
        {"@ZOOM_SPR 1,200,300", "5E 01 C8 00 2C 01"},
        {"@BGZOOM 1,2,3,4", "63 01 00 02 00 03 00 04 00"},
        {"@READFLAG 1,70000,-1", "66 01 70 11 01 00 FF FF FF FF"},
        // Numbers too wide for their operands keep their low bits (or the limit) and warn.
        {"@SLEEP 60000", "26 60 EA", {}, 0, 1},
        {"@SLEEP $FFFF", "26 FF FF", {}, 0, 1},
        {"@SHAKE 1,-32768,32767", "23 01 00 80 FF 7F"},
        {"@SHAKE 256,-32769,1", "23 00 FF 7F 01 00", {}, 0, 2},
        {"@SEOFF -1", "17 FF", {}, 0, 1},
        {"@OBJ_DEL 300", "3C 2C", {}, 0, 1},
        {"@ROLLMODE 1,2,3,256", "4C 01 02 00 03 00 00", {}, 0, 1},
        {"@BRING 1,300", "2B 01 02 01 2C", {}, 0, 1},
        {"@FACE f1,256", "47 00 00 00", {"F1"}, 0, 1},
        {"@SCROLL p,1,300", "4B 00 00 01 2C", {"P"}, 0, 1},
        {"@READFLAG 1,3000000000,0", "66 01 00 5E D0 B2 00 00 00 00", {}, 0, 1},
        {"@WATCH 3,10000", "39 03 4C FE", {}, 0, 1},
        {"@MFADE 500,m", "56 F4 01 00 00", {"M"}},
        {"@CHAR 1,c,2,3", "57 01 00 00 02 00 03 00", {"C"}},
        {"@LPSEFI a,100,2", "64 00 00 64 00 02", {"A"}},
        {"@LPSEXF a,100", "65 00 00 64 00", {"A"}},
        {"@LPSEFO 100,1", "61 64 00 01"},
        {"@SEENFLAG 1,a,b", "67 01 00 00 01 00", {"A", "B"}},
        {"@OBJ_SET 1,pic,10,20,3", "3B 01 00 00 0A 00 14 00 03", {"PIC"}},
        {"@OBJ_IN 2,1,2,3,4", "3D 00 02 01 00 02 00 03 00 04 00"},
        {"@OBJ_OUT 2,1,2,3,4", "3D 01 02 01 00 02 00 03 00 04 00"},
        {"@OBJ_MOV 2", "3D 02 02 00 00 00 00 00 00 00 00"},
        // BRING: mode words and places, stopping at the first empty field.
        {"@BRING slow,1,3", "2B 02 02 01 03"},
        {"@BRING 1,,3", "2B 01 01 01"},
        {"@BRING fast", "2B 00 00"},
        // Variable operands.
        {"@WATCH on", "39 FF"},
        {"@WATCH OFF", "39 FE"},
        {"@WATCH 3,v10", "39 03 0A 00"},
        {"@OBJ V1,,3", "49 03 01 00 FF FF 3F D7"},
        {"@OBJ 1,2,3,4,,6", "49 04 3D D7 3E D7 3F D7 40 D7"},
        // Pool texts taken as they stand, and the always-appended name.
        {"@WEB www.Ex.com/A b", "46 00 00", {"www.Ex.com/Ab"}},
        {"@WEB ", "46 FF FF"},
        {"@FACE f1", "47 01 00 00", {"F1"}},
        {"@FACE f1,3", "47 03 00 00", {"F1"}},
        {"@FACE", "47 01 FF FF"},
        {"@SCROLL pic,2", "4B 00 00 02 01", {"PIC"}},
        {"@SCROLL ,2,$10", "4B 00 00 02 10", {""}},
        {"@CHG_TW w,1,2,3,4,5,6,7,8,9,10",
         "5B 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0A 00",
         {"W"}},
        {"@SETNAME taro,2", "35 00 00 02", {"TARO"}},
        // IF with inline parts: CJMP there leaves a body-less record, closed as an end.
        {"@IF V1=1 @cjmp", "1D 00 01 F5 EB 01 FF 00"},
        {"@IF V1=1 @jmp a", "1D 00 01 F5 EB 01 FF 1A 00 00 00", {"A"}},
        // Comments and tabs go before matching.
        {"@SE\tx;;note", "0E 00 00", {"SE\tx"}, 1},
        {"@SE a// b", "15 00 00", {"A"}},
    };
    for (const Case& c : cases) {
        // Labels any failure below with the source line that caused it.
        SCOPED_TRACE(c.line);
        int reports = 0;
        int warnings = 0;
        // Any kind other than report_warning counts as an error report, so the two counters
        // together see every report the compile makes.
        set_report_observer(
            [&](int kind, std::string_view) { ++(kind == report_warning ? warnings : reports); });
        // Without this reset, the code and pool entries of earlier rows would show up in this
        // row's bodies and pool.
        reset_compiler();
        // The compile returns 0 even for rows that expect reports, so errors are seen only through
        // the observer.
        ASSERT_EQ(compile_source_lines("T", {c.line}, {}), 0);
        set_report_observer(nullptr);
        EXPECT_EQ(line_zero_bodies(), hex(c.body));
        // The pool is compared as an ordered list, so both which entries are added and their order
        // matter.
        EXPECT_EQ(compiler_state.string_pool.entries.items, c.pool);
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(warnings, c.warnings);
    }
}

// find_command_keyword returns the index of the first table row that matches the text, or -1 when
// none matches; empty text and "SELECT" are two examples. GAMEINIT (26) and GAMECLR (34) come back
// before GAME (61), so those longer names sit earlier in the table than the shorter one.
TEST(CommandKeywords, FirstMatchingRowWins) {
    const std::pair<std::string_view, int> rows[] = {
        {"BG X", 0},      {"BGKEEP X", 2},  {"BGZOOM", 82},   {"SPRITE", 3}, {"GAMECLR", 34},
        {"GAME", 61},     {"GAMEINIT", 26}, {"CLICKMAP", 66}, {"OBJ 1", 56}, {"OBJ_SET 1", 43},
        {"SEENFLAG", 86}, {"EOC", -1},      {"IF(", -1},      {"", -1},      {"SELECT", -1},
    };
    for (const auto& [text, row] : rows)
        EXPECT_EQ(find_command_keyword(text), row) << text;
}

// The line without @ keeps "Pic" as written, while the commands add the upper-cased "PIC" once.
// The pool therefore ends with exactly two entries.
TEST(CommandKeywords, NamesSharePoolEntriesButSetNameAlwaysAppends) {
    reset_compiler();
    ASSERT_EQ(compile_source_lines("T", {"Pic", "@BG pic", "@SETNAME pic", "@SE PIC"}, {}), 0);
    EXPECT_EQ(compiler_state.string_pool.entries.items, (std::vector<std::string>{"Pic", "PIC"}));
}

// A scroll speed that does not parse as a number throws ConvertError out of compile_source_lines
// instead of arriving as a report. The row "@SCROLL ,2,$10" shows that hex speeds are accepted.
TEST(CommandKeywords, ScrollSpeedThatIsNotANumberEndsTheCompile) {
    reset_compiler();
    EXPECT_THROW(compile_source_lines("T", {"@SCROLL pic,1,x"}, {}), ConvertError);
}

}  // namespace
}  // namespace vesk
