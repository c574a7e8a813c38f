// Script sources to compiled files, compiled files to the script archive, and a game's
// scripts built by the build tool and run by the interpreter.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "data/archives.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/kit.h"
#include "script/calls.h"
#include "script/compiler/compiler.h"
#include "script/compiler/driver.h"
#include "script/interpreter.h"
#include "script/records.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/diagnostics.h"
#include "shell/engine_state.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "test_support.h"
#include "tools/archive_writer.h"
#include "tools/build_tool.h"
#include "tools/game_maker.h"

namespace vesk {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

Bytes read_bytes(const std::string& path) {
    Bytes b;
    EXPECT_TRUE(read_whole_file(path, b)) << path;
    return b;
}

uint32_t u32_at(const Bytes& b, size_t at) {
    return load_u32(b.data() + at);
}

Bytes hex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte)
        out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    return out;
}

struct BuildTest : ::testing::Test {
    test::TempDir dir;
    void SetUp() override {
        reset_engine_state();
        reset_compiler();
    }
};

TEST_F(BuildTest, CompiledFileLayoutAndStaleSources) {
    dir.write("_DEF.S", "defs\r\n");
    dir.write("t.s", ":A\r\nX\r\n");
    fill_source_table(dir.path());
    ASSERT_EQ(source_table.names.items, (std::vector<std::string>{"_DEF", "T"}));
    EXPECT_EQ(compile_script_to_cmp("missing", COMPILE_ALWAYS), 1);

    // Label, text, its click wait on the "@end" line, END, closing 0; one label, one text.
    ASSERT_EQ(compile_script_to_cmp("t", COMPILE_WHEN_STALE), 0);
    const std::string cmp = dir.file("t.CMP");
    const Bytes expected =
        hex("1A 00 00 00 14 00 00 00 01 00 01 00 02 00 00 00"
            " 00 00 02 07 00  01 00 03 01 00 00  02 00 01 04  02 00 01 1F  00"
            " 05 00  58 00  41 00");
    ASSERT_EQ(read_bytes(cmp), expected);

    // Older than its compiled file: up to date, nothing written. Newer, or in the same
    // 2-second step: compiled again. COMPILE_ALWAYS does not look.
    const std::string source = dir.file("t.s");
    auto set_source_time = [&](int seconds_after_compiled) {
        fs::last_write_time(
            source, fs::last_write_time(cmp) + std::chrono::seconds(seconds_after_compiled));
    };
    set_source_time(-10);
    EXPECT_EQ(compile_script_to_cmp("T", COMPILE_WHEN_STALE), 1);
    set_source_time(4);
    EXPECT_EQ(compile_script_to_cmp("T", COMPILE_WHEN_STALE), 0);
    set_source_time(-10);
    EXPECT_EQ(compile_script_to_cmp("T", COMPILE_WHEN_STALE), 1);
    set_source_time(0);
    EXPECT_EQ(compile_script_to_cmp("T", COMPILE_WHEN_STALE), 0);
    set_source_time(-10);
    EXPECT_EQ(compile_script_to_cmp("T", COMPILE_ALWAYS), 0);
}

TEST_F(BuildTest, SourceEndsAtItsFirstZeroByte) {
    // A zero inside a pool text would shift every later text and label name on loading.
    dir.write("_DEF.S", "defs\r\n");
    dir.write("Z.S", std::string("A\r\nB\0C\r\n:L\r\n", 11));
    fill_source_table(dir.path());
    ASSERT_EQ(compile_script_to_cmp("Z", COMPILE_ALWAYS), 0);
    const Bytes cmp = read_bytes(dir.file("Z.CMP"));
    CompiledScriptHeader h;
    ASSERT_TRUE(read_compiled_header(cmp.data(), cmp.size(), h));
    EXPECT_EQ(h.source_line_count, 2);
    EXPECT_EQ(h.string_count, 2);
    EXPECT_EQ(h.label_count, 0);
    ASSERT_EQ(cmp.size(), COMPILED_HEADER_SIZE + h.code_size + 4);
    EXPECT_EQ(Bytes(cmp.end() - 4, cmp.end()), (Bytes{'A', 0, 'B', 0}));
}

TEST_F(BuildTest, ScriptArchiveIndexesTheCompiledFilesWithRunningReadFlagBases) {
    dir.write("_def.s", "; macros\r\n#ONE\t1\r\n");
    dir.write("LONGNAME.S", test::lines_of(7));
    dir.write("B.S", test::lines_of(3));
    dir.write("A.S", test::lines_of(10));
    std::vector<std::string> errors;
    ASSERT_TRUE(build_script_folder(dir.path(), dir.path(), false, {}, errors));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(build_state.compiled_count, 4);

    const Bytes archive = read_bytes(dir.file("vk_scr.vsk"));
    const size_t record = 8 + 13;
    const char* names[] = {"_DEF", "A", "B", "LONGNAME"};
    const uint32_t bases[] = {0, 2, 12, 15};
    ASSERT_GE(archive.size(), 16 + 4 * record);
    EXPECT_EQ(Bytes(archive.begin(), archive.begin() + 8),
              (Bytes{'V', 'K', 'N', '0', record, 0, 4, 0}));
    EXPECT_EQ(Bytes(archive.begin() + 8, archive.begin() + 16), Bytes(8, 0));
    uint32_t offset = 16 + 4 * record;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        const size_t r = 16 + i * record;
        const std::string name = names[i];
        Bytes name_field(record - 12, 0);
        std::copy(name.begin(), name.end(), name_field.begin());
        EXPECT_EQ(Bytes(archive.begin() + r, archive.begin() + r + record - 12), name_field);
        EXPECT_EQ(u32_at(archive, r + record - 12), bases[i]);
        const Bytes cmp = read_bytes(dir.file(std::string(i == 0 ? "_def" : names[i]) + ".CMP"));
        EXPECT_EQ(u32_at(archive, r + record - 8), cmp.size());
        EXPECT_EQ(u32_at(archive, r + record - 4), offset);
        ASSERT_LE(offset + cmp.size(), archive.size());
        EXPECT_EQ(Bytes(archive.begin() + offset, archive.begin() + offset + cmp.size()), cmp);
        offset += static_cast<uint32_t>(cmp.size());
    }
    EXPECT_EQ(offset, archive.size());
    EXPECT_EQ(build_state.read_flag_total, 22u);

    // Nothing changed: no compiled file is written, and the same archive is packed again.
    for (const char* source : {"_def.s", "LONGNAME.S", "B.S", "A.S"})
        fs::last_write_time(dir.file(source),
                            fs::last_write_time(dir.file(source)) - std::chrono::seconds(10));
    ASSERT_TRUE(build_script_folder(dir.path(), dir.path(), false, {}, errors));
    EXPECT_EQ(build_state.compiled_count, 0);
    EXPECT_EQ(read_bytes(dir.file("vk_scr.vsk")), archive);
}

TEST_F(BuildTest, FolderNameEndingInATrailByteBackslash) {
    // The last character is 0x95 0x5C: its trail byte is no separator.
    const std::string folder = dir.path() + "/\x95\x5c";
    ASSERT_TRUE(make_folder(folder));
    const std::string def = "defs\r\n";
    ASSERT_TRUE(write_file_atomic(folder + "/_DEF.S", def.data(), def.size()));
    std::vector<std::string> errors;
    EXPECT_TRUE(build_script_folder(folder, folder, true, {}, errors));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(file_exists(folder + "/_DEF.CMP"));
    EXPECT_TRUE(file_exists(folder + "/vk_scr.vsk"));
}

TEST_F(BuildTest, CompileErrorsAreListedAndFailTheBuild) {
    dir.write("_DEF.S", "defs\r\n");
    dir.write("A.S", "ok\r\n@NOSUCH x\r\n");
    std::vector<std::string> errors;
    EXPECT_FALSE(build_script_folder(dir.path(), dir.path(), true, {}, errors));
    EXPECT_EQ(errors, (std::vector<std::string>{"A.S:2: Syntax: NOSUCH X"}));
    EXPECT_TRUE(file_exists(dir.file("A.CMP")));  // written with what was compiled
    EXPECT_TRUE(file_exists(dir.file("vk_scr.vsk")));

    // A source that ends the build (a bad number where the conversion is strict) leaves no
    // archive behind, and a folder without _DEF.S is refused before anything is compiled.
    test::TempDir other;
    other.write("_DEF.S", "defs\r\n");
    other.write("A.S", "@SCROLL p,1,x\r\n");
    errors.clear();
    EXPECT_FALSE(build_script_folder(other.path(), other.path(), true, {}, errors));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(file_exists(other.file("vk_scr.vsk")));
    delete_file(other.file("_DEF.S"));
    errors.clear();
    EXPECT_FALSE(build_script_folder(other.path(), other.path(), true, {}, errors));
    EXPECT_FALSE(file_exists(other.file("A.CMP")));
}

// A number too wide for its operand builds as before but is named with its file and line;
// it fails neither the build nor the tool's exit status.
TEST_F(BuildTest, NumbersTooWideForTheirOperandsAreWarnings) {
    dir.write("_DEF.S", "defs\r\n");
    dir.write("A.S", "\x82\xa0\r\n@SLEEP 60000\r\n");
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    EXPECT_TRUE(build_script_folder(dir.path(), dir.path(), true, {}, errors, &warnings));
    EXPECT_EQ(warnings, (std::vector<std::string>{"A.S:2: SLEEP: 60000 does not fit its operand "
                                                  "(-32768 to 32767) and reads as -5536"}));
    EXPECT_TRUE(errors.empty());

    const std::string err = dir.file("err.txt");
    ASSERT_EQ(test::run_tool("vesk-build",
                             "compile --all '" + dir.path() + "' >/dev/null 2>'" + err + "'"),
              0);
    std::string text;
    ASSERT_TRUE(read_whole_file(err, text));
    EXPECT_EQ(text.rfind("vesk-build: warning: A.S:2: SLEEP: 60000 does not fit", 0), 0u) << text;
}

// A source saved in another encoding and a condition that tests otherwise than it reads
// are named with file and line; the scripts build as before and the build does not fail.
TEST_F(BuildTest, ForeignEncodingsAndMisleadingConditionsAreWarnings) {
    dir.write("_DEF.S", "defs\r\n");
    dir.write("A.S", "ok\r\n\xe3\x81\x82\xe3\x81\x84\r\n\xef\xbc\x81\r\n");  // UTF-8
    dir.write("B.S", std::string("\xff\xfe@\0I\0F\0", 8));                   // UTF-16
    dir.write("C.S", "\x82\xa0\r\n@IF V1!=3\r\n<(V2)x\r\n");
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    EXPECT_TRUE(build_script_folder(dir.path(), dir.path(), true, {}, errors, &warnings));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  "A.S:2: this line is UTF-8, not Shift-JIS: its text shows garbled; save the "
                  "file as Shift-JIS",
                  "B.S:1: the file is UTF-16 (byte-order mark), not Shift-JIS: it compiles to "
                  "almost nothing; save it as Shift-JIS",
                  "C.S:2: IF V1!=3: a condition ends at \"!\", which leaves V1: it compares "
                  "nothing and is always false; not equal is written <>",
                  "C.S:3: choice V2: the condition compares nothing (=, <>, <, >, <=, >=) and is "
                  "always false"}));
}

// A page with more text lines than its window holds, counted as the engine forms pages: in
// click-wait mode 2 an empty line ends a page only right after a text line, so pages run
// together over a command, a block's end or a layout change; a long text takes a row for
// every line length of characters. The window is the layout in force, followed from the
// first script's start in the normal window across jumps and calls; the warning stands at
// the first line below it, on each way the script can go.
TEST_F(BuildTest, PagesLongerThanTheirWindowAreWarnings) {
    // The normal window holds (126 - 10) / 32 = 3 lines, the full-screen text
    // (500 - 10) / 40 = 12, each of 700 / 24 - 1 = 28 characters; a window of @CHG_TW
    // (th - 10) / 32 lines.
    std::vector<uint8_t> record;
    std::vector<std::string> config_errors;
    ASSERT_TRUE(
        build_config_record("click_wait_mode = 2\nderive_line_counts = 1\n"
                            "window0_line_height = 32\nwindow0_text_height = 126\n"
                            "window0_char_width = 24\nwindow0_text_width = 700\n"
                            "window1_line_height = 40\nwindow1_text_height = 500\n"
                            "window1_char_width = 24\nwindow1_text_width = 700\n",
                            record, config_errors));
    const auto sjis = [](const char* utf8) { return utf8_to_cp932(utf8).value(); };
    const std::string t = sjis("ああ");  // a text line
    const std::string ten = sjis("あいうえおかきくけこ");
    const std::string w44 = ten + ten + ten + ten + sjis("あいうえ");  // two rows
    const std::string w28 = ten + ten + sjis("あいうえおかきく");
    const std::string letter = "@CHG_TW LETTER,100,40,20,20,600,260,0,0,560,250";  // 7 lines
    const std::string note = "@CHG_TW NOTE,100,300,20,10,600,60,0,0,560,50";       // 1 line
    // The warning at the first line below the window (lines from 1).
    auto below = [](const std::string& script, int line, int from, const std::string& window) {
        return script + ".S:" + std::to_string(line) + ": the page from line " +
               std::to_string(from) + " has more text lines than " + window +
               ": this line and those after it draw below its last line";
    };
    auto page = [&](int line, int from) {
        return below("_START", line, from, "the message window of 3 lines");
    };
    const std::string full = "the full-screen text of 12 lines";
    auto lines = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    auto times = [](int n, const std::string& line) { return std::vector<std::string>(n, line); };
    using Scripts = std::vector<std::pair<std::string, std::vector<std::string>>>;
    const struct {
        const char* what;
        std::vector<std::string> start;  // the first script, _START
        std::vector<std::string> warnings;
        Scripts others = {};
    } cases[] = {
        {"four lines in a row", {t, t, t, t, ""}, {page(4, 1)}},
        {"over a command", {t, t, "@SLEEP 1", "", t, t, ""}, {page(6, 1)}},
        {"over the dictionary", {t, t, "@DICT 1", "", t, t, ""}, {page(6, 1)}},
        {"over a block's end", {"{", t, t, "}", "", t, t, ""}, {page(7, 2)}},
        {"back in the window after full-screen text",
         lines({{"@TW_MODE 1"}, times(5, t), {"", "@TW_MODE 0"}, times(4, t), {""}}),
         {page(12, 9)}},
        {"full-screen text past its twelve lines",
         lines({{"@TW_MODE 1"}, times(13, t), {""}}),
         {below("_START", 14, 2, full)}},
        {"a layout change keeps the page", {t, t, t, "@TW_MODE 0", t, t, ""}, {page(5, 1)}},
        {"the page moves into a smaller window",
         lines({{"@TW_MODE 1"}, times(5, t), {"@TW_MODE 0", ""}}),
         {page(5, 2)}},
        {"a tall window of @CHG_TW past its text area",
         lines({{letter}, times(8, t), {""}}),
         {below("_START", 9, 2, "the @CHG_TW window LETTER of 7 lines")}},
        {"a short window of @CHG_TW",
         {note, t, t, ""},
         {below("_START", 3, 2, "the @CHG_TW window NOTE of 1 line")}},
        {"@CHG_TW over @CHG_TW keeps the picture shown",
         {letter, note, t, t, ""},
         {below("_START", 4, 3, "the @CHG_TW window LETTER of 1 line")}},
        {"long lines wrap", {w44, w44, w44, ""}, {page(2, 1)}},
        {"a character past the line's end wraps", {w28 + t, w28 + t, ""}, {page(2, 1)}},
        {"both ways of IF and ELSE",
         lines({{t, t, "@IF V1=1", "{"}, times(3, t), {"}", "@ELSE", "{"}, times(3, t), {"}", ""}}),
         {page(6, 1), page(12, 1)}},
        {"one way of IF and ELSE",
         lines({{t, t, "@IF V1=1", "{"}, times(3, t), {"}", "@ELSE", "{", t, "}", ""}}),
         {page(6, 1)}},
        {"a line an IF may run", {t, t, t, "@IF V1=1", t, ""}, {page(5, 1)}},
        {"name placeholders inside texts",
         lines({times(2, sjis("「$0、ここよ。」")), times(2, sjis("「＄１さん」")), {""}}),
         {page(4, 1)}},
        {"the layout followed across a jump",
         {"@JMP B"},
         {below("B", 4, 1, "the message window of 3 lines")},
         {{"B", lines({times(4, t), {""}})}, {"C", {"@TW_MODE 1"}}}},
        {"full-screen text followed across a jump",
         {"@TW_MODE 1", "@JMP B:L"},
         {below("B", 14, 2, full)},
         {{"B", lines({{":L"}, times(13, t), {""}})}}},
        {"a call comes back in the layout of its return",
         {"@CALL SUB", t, t, t, t, ""},
         {page(5, 2)},
         {{"SUB", {"@RETURN"}}}},
        {"the ways to a label meet",
         lines({{"@IF V1=1 @GO L", t, ":L"}, times(4, t), {""}}),
         {page(7, 4)}},
        {"a layout not known, past every window",
         {},
         {"B.S:13: the page from line 1 has more text lines than any window of the game holds "
          "(12 lines at most): this line and those after it draw below the last line of "
          "whichever window shows"},
         {{"B", lines({times(13, t), {""}})}, {"C", {"@TW_MODE 1"}}}},
        // No warning.
        {"pages of three", {t, t, t, "", t, t, t, ""}, {}},
        {"a click wait line", {t, t, t, "\\", t, t, t, ""}, {}},
        {"cleared", {t, t, "@CLS", t, t, ""}, {}},
        {"full-screen text holds twelve", lines({{"@TW_MODE 1"}, times(12, t), {""}}), {}},
        {"the page moves into full-screen text", {t, t, t, "@TW_MODE 1", t, t, ""}, {}},
        {"a tall window of @CHG_TW holds its lines", lines({{letter}, times(7, t), {""}}), {}},
        {"a forbidden last character hangs past the line's end",
         {w28 + sjis("。"), w28 + sjis("。"), w28 + sjis("。"), ""},
         {}},
        {"a layout not known at the start of a script",
         {},
         {},
         {{"B", lines({times(4, t), {""}})}, {"C", {"@TW_MODE 1"}}}},
        {"a call comes back in full-screen text",
         {"@CALL SUB", t, t, t, t, ""},
         {},
         {{"SUB", {"@TW_MODE 1", "@RETURN"}}}},
        {"the ways to a label bring two layouts",
         lines({{"@TW_MODE 1", "@IF V1=1 @GO L", "@TW_MODE 0", ":L"}, times(4, t), {""}}),
         {}},
        // The search for a tag's ']' begins after its first character, whole: the characters
        // inside these tags are not drawn.
        {"the trail byte 0x5D of a tag's first character closes nothing",
         {t, t, "[" + sjis("ゾ") + w28 + "]" + t, ""},
         {}},
        {"the trail byte 0x9F of a tag's first character takes no ']' along",
         {t, t, "[" + sjis("ぁ") + "]" + w28, ""},
         {}},
        {"texts ending with a tag or a single byte stay on the line",
         {t + "[w 10]", t + " ", t, t, ""},
         {}},
        {"a name placeholder at the end may end otherwise",
         {t, t, t + sjis("＄０"), t + "$1", t + "$2[w 10]", ""},
         {}},
        {"IF and ELSE of few lines", {t, "@IF V1=1", "{", t, "}", "@ELSE", "{", t, "}", ""}, {}},
        {"a block an IF may pass over", {t, "@IF V1=1", "{", t, t, "}", "", t, ""}, {}},
        {"a label", {t, t, ":L", t, t, ""}, {}},
        {"a call", {t, t, "@CALL SUB", t, t, ""}, {}, {{"SUB", {"@RETURN"}}}},
        {"choices end the page", {t, t, "@SELECT", "{", "<a", t, t, "<b", "}", t, ""}, {}},
        {"the staff roll", {"@ROLLMODE 1,640,900,40", t, t, t, t, "@ROLLMODE 0"}, {}},
        {"a script may set the line count", {t, t, t, t, ""}, {}, {{"B", {"!S191=10"}}}},
        {"a script may set the line height", {t, t, t, t, ""}, {}, {{"B", {"!S193=10"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        test::TempDir game;
        game.write("_DEF.S", "defs\r\n");
        Scripts scripts = c.others;
        scripts.emplace_back("_START", c.start);
        for (const auto& [name, source] : scripts) {
            std::string text;
            for (const std::string& line : source)
                text += line + "\r\n";
            game.write(name + ".S", text);
        }
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
        ASSERT_TRUE(build_script_folder(game.path(), game.path(), true, record, errors, &warnings))
            << errors.front();
        EXPECT_EQ(warnings, c.warnings);
    }

    // Without the record (vesk-build compile of a folder without _CONFIG.VSK) the window's
    // lines are not known.
    SetUp();
    test::TempDir game;
    game.write("_DEF.S", "defs\r\n");
    game.write("_START.S", t + "\r\n" + t + "\r\n" + t + "\r\n" + t + "\r\n\\\r\n");
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    ASSERT_TRUE(build_script_folder(game.path(), game.path(), true, {}, errors, &warnings));
    EXPECT_TRUE(warnings.empty());
}

// The demo's own scripts, built with its configuration record, raise none of the compile
// warnings.
TEST_F(BuildTest, TheDemoScriptsBuildWithoutWarnings) {
    std::string config;
    ASSERT_TRUE(read_whole_file(test::source_dir() + "/demo/config.txt", config));
    std::vector<uint8_t> record;
    std::vector<std::string> errors;
    ASSERT_TRUE(build_config_record(config, record, errors));
    const std::string scripts = test::source_dir() + "/demo/scripts";
    for (const std::string& name : list_folder(scripts)) {
        std::string text;
        ASSERT_TRUE(read_whole_file(path_in_folder(scripts, name), text));
        dir.write(name, text);
    }
    std::vector<std::string> warnings;
    ASSERT_TRUE(build_script_folder(dir.path(), dir.path(), true, record, errors, &warnings));
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST_F(BuildTest, AScriptThatFailsToCompileKeepsTheOldArchive) {
    // More code than a script may hold: the compile writes no A.CMP, and the older one
    // must not be packed as if it were this build's.
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "--all" : "stale");
        SetUp();
        test::TempDir game;
        game.write("_DEF.S", "defs\r\n");
        game.write("A.S", test::lines_of(2));
        std::vector<std::string> errors;
        ASSERT_TRUE(build_script_folder(game.path(), game.path(), all, {}, errors));
        const Bytes archive = read_bytes(game.file("vk_scr.vsk"));
        const Bytes old_cmp = read_bytes(game.file("A.CMP"));

        game.write("A.S", test::lines_of(7000));
        fs::last_write_time(game.file("A.S"),
                            fs::last_write_time(game.file("A.CMP")) + std::chrono::seconds(10));
        EXPECT_FALSE(build_script_folder(game.path(), game.path(), all, {}, errors));
        EXPECT_EQ(read_bytes(game.file("vk_scr.vsk")), archive);
        EXPECT_EQ(read_bytes(game.file("A.CMP")), old_cmp);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[1], "vk_scr.vsk not written: A.S did not compile");
    }
}

TEST_F(BuildTest, MaintenanceDoesNothingInTheGame) {
    dir.write("_DEF.S", "defs\r\n");
    fill_source_table(dir.path());
    build_state.game_folder = dir.path();
    run_maintenance_build(3);
    EXPECT_FALSE(file_exists(dir.file("vk_scr.vsk")));
    EXPECT_FALSE(file_exists(dir.file("_DEF.CMP")));
}

// The game's scripts built by the vesk-build program, loaded from its archive and run by
// the interpreter.
TEST(BuildToolEndToEnd, ScriptsBuiltByTheToolRunToTheValuesTheySet) {
    const std::string tool = std::string(VESK_BINARY_DIR) + "/vesk-build";
    if (!file_exists(tool)) GTEST_SKIP() << "vesk-build is not built";
    test::TempDir game{true};
    game.write("_DEF.S", "; macros of the game\r\n#TEN\t10\r\n");
    game.write("MAIN.S",
               "; the story\r\n"
               "!V1=#TEN\r\n"
               "@LOOP V2<3\r\n"
               "{\r\n"
               "\t!V2=V2+1\r\n"
               "}\r\n"
               "@IF V1=10 !V3=1\r\n"
               "@CALL sub:entry\r\n"
               "!V5=V4+1\r\n");
    game.write("SUB.S",
               "#LOCAL\t2\r\n"
               ":ENTRY\r\n"
               "!V4=V1*#LOCAL\r\n"
               "@RETURN\r\n");
    std::vector<uint8_t> record(CONFIG_RECORD_SIZE, 0);
    record[0x20C] = 1;  // no click waits after text
    game.write("_CONFIG.VSK", record);
    ASSERT_EQ(
        std::system(("\"" + tool + "\" compile --all \"" + game.path() + "\" >/dev/null").c_str()),
        0);

    reset_engine_state();
    frame_loop.game_mode = GAME_MODE_ADVENTURE;
    kit_state.headless = true;
    std::vector<std::string> reports;
    set_report_observer([&](int, std::string_view m) { reports.emplace_back(m); });
    ASSERT_TRUE(write_archive("vk_gra.vsk", ArchiveFamily::graphics, {}));
    ASSERT_EQ(open_archives(), 0);
    ASSERT_EQ(jump_to_script("MAIN", 0), 0);
    EXPECT_EQ(slot_state.read_flag_base, 2);  // after _DEF's two lines
    for (int i = 0; i < 1000 && frame_loop.game_mode != GAME_MODE_STOPPED; ++i) {
        run_script_step(0);
        script_state.wait_state = WAIT_NONE;
        script_state.step_again = 0;
    }
    set_report_observer(nullptr);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_STOPPED);
    EXPECT_EQ(vars.v_vars[1], 10);
    EXPECT_EQ(vars.v_vars[2], 3);
    EXPECT_EQ(vars.v_vars[3], 1);
    EXPECT_EQ(vars.v_vars[4], 20);
    EXPECT_EQ(vars.v_vars[5], 21);
}

}  // namespace
}  // namespace vesk
