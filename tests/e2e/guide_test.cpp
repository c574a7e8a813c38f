// The game maker's guide in docs/ against the code: the command and configuration references
// name exactly what the compiler and the record decoder know, each command's operands and
// blank are what the compiler reads, each field's type and named elements are the record's,
// the dictionary's button boxes and the course select's panels and marks are the screens',
// the system words listed are the engine's, the layers the picture exports draw are the
// tool's and the game's, what the pages say of thumbnails, window layout 2, text at once,
// the menu lock and the automatic saves is what a played game does, every script and
// configuration excerpt in a page stands in a game that is built and played, and the
// example games run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/save_format.h"
#include "e2e/e2e_support.h"
#include "platform/bmp_image.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/png_image.h"
#include "platform/png_reader/png_reader.h"
#include "platform/soft_image.h"
#include "scene/objects.h"
#include "scene/sound.h"
#include "scene/sprites.h"
#include "scene/wady_stream.h"
#include "screens/backlog.h"
#include "screens/dictionary.h"
#include "screens/map_screen.h"
#include "screens/screen_openers.h"
#include "screens/staff_roll.h"
#include "script/calls.h"
#include "script/compiler/commands.h"
#include "script/compiler/compiler.h"
#include "script/interpreter.h"
#include "script/records.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/engine_state.h"
#include "shell/frame_state.h"
#include "shell/game_fixture.h"
#include "test_support.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

std::string docs() {
    return test::source_dir() + "/docs";
}

std::string read_text(const std::string& path) {
    std::string text;
    EXPECT_TRUE(read_whole_file(path, text)) << path;
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The names a page's tables document: the first cell of every row, when it is `quoted`.
std::set<std::string> documented_names(const std::string& page) {
    std::set<std::string> names;
    static const std::regex row(R"(^\| `([^`]+)` \|)");
    for (const std::string& line : lines_of(read_text(docs() + "/" + page))) {
        std::smatch m;
        if (std::regex_search(line, m, row)) names.insert(m[1]);
    }
    return names;
}

// The names the code knows and the names the page documents are the same.
void expect_same_names(const std::set<std::string>& known, const std::string& page) {
    const std::set<std::string> documented = documented_names(page);
    std::string missing, unknown;
    for (const std::string& k : known)
        if (!documented.count(k)) missing += k + " ";
    for (const std::string& d : documented)
        if (!known.count(d)) unknown += d + " ";
    EXPECT_EQ(missing, "") << page << " does not document these";
    EXPECT_EQ(unknown, "") << page << " documents what the engine does not know";
}

// Every command the compiler knows has its row in the command reference, and every row names
// a command the compiler knows.
TEST(Guide, CommandReferenceFollowsTheKeywordTable) {
    std::set<std::string> keywords = {"SELECT", "CLICKMAP", "SWITCH", "CJMP"};  // block commands
    for (const CommandKeyword& k : command_keyword_table()) {
        std::string name(k.keyword);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (!name.empty() && name != "EOC") keywords.insert(name);
    }
    expect_same_names(keywords, "script-commands.md");
}

// The same for the fields of config.txt and the configuration record's field table.
TEST(Guide, ConfigurationReferenceFollowsTheFieldTable) {
    std::set<std::string> fields;
    for (const ConfigField& f : config_fields())
        fields.insert(f.name);
    expect_same_names(fields, "configuration.md");
}

// A table row's cells, split at the bars that are not written `\|`.
std::vector<std::string> row_cells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '|' && line[i - 1] != '\\') {
            cells.push_back(cell.size() >= 2 ? cell.substr(1, cell.size() - 2) : "");
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

std::vector<std::string> split(const std::string& text, const std::string& by) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(by, start)) != std::string::npos; start = at + by.size())
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// A command line compiled alone: the bodies of its records and the string pool.
struct Compiled {
    std::vector<uint8_t> bodies;
    std::vector<std::string> pool;
    bool operator==(const Compiled&) const = default;
};

void PrintTo(const Compiled& c, std::ostream* os) {
    static const char digits[] = "0123456789ABCDEF";
    for (uint8_t b : c.bodies)
        *os << digits[b >> 4] << digits[b & 15] << ' ';
    for (const std::string& p : c.pool)
        *os << '"' << p << "\" ";
}

Compiled compile_command(const std::string& line) {
    reset_compiler();
    compile_source_lines("T", {line}, {});
    const CompilerState& c = compiler_state;
    Compiled out;
    ScriptRecord r;
    for (int32_t pos = 0; read_script_record(c.code.data(), c.code_position, pos, r);
         pos = r.next()) {
        if (r.source_line != 0) break;
        out.bodies.insert(out.bodies.end(), c.code.begin() + r.position + 3,
                          c.code.begin() + r.next());
    }
    out.pool = c.string_pool.entries.items;
    return out;
}

bool pool_holds(const Compiled& c, const std::string& text) {
    return std::find(c.pool.begin(), c.pool.end(), text) != c.pool.end();
}

// One documented operand: its kinds ("name", "byte", ... or a keyword such as "FAST").
using Operand = std::vector<std::string>;

bool is_keyword(const std::string& kind) {
    return std::all_of(kind.begin(), kind.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// "name, 10 × word" or "4 × byte or FAST"; "—" is none.
std::vector<Operand> parse_operands(const std::string& cell) {
    std::vector<Operand> operands;
    if (cell == "—") return operands;
    for (std::string item : split(cell, ", ")) {
        int repeat = 1;
        if (const size_t times = item.find(" × "); times != std::string::npos) {
            repeat = std::stoi(item.substr(0, times));
            item = item.substr(times + std::string(" × ").size());
        }
        for (int n = 0; n < repeat; ++n)
            operands.push_back(split(item, " or "));
    }
    return operands;
}

// A value of the kind for a parameter that is not the one probed.
std::string sample(const Operand& operand, size_t i) {
    for (const std::string& kind : operand) {
        if (kind == "name" || kind == "text") return std::string("N") + char('A' + i);
        if (kind == "variable") return "V1";
        if (kind == "condition") return "V1=1";
        if (!is_keyword(kind)) return "1";
    }
    return operand.front();
}

std::string join(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& f : fields)
        text += (text.empty() ? "" : ",") + f;
    return text;
}

// The compiler reads every documented operand as its kind, and nothing after the last.
void expect_operands_compile(const std::string& keyword, const std::vector<Operand>& operands) {
    std::vector<std::string> base;
    for (size_t i = 0; i < operands.size(); ++i)
        base.push_back(sample(operands[i], i));
    auto with = [&](size_t i, const std::string& value, bool cut_after = false) {
        std::vector<std::string> fields = base;
        fields[i] = value;
        if (cut_after) fields.resize(i + 1);
        return compile_command("@" + keyword + " " + join(fields));
    };
    bool whole_text = false;
    for (size_t i = 0; i < operands.size(); ++i) {
        for (const std::string& kind : operands[i]) {
            SCOPED_TRACE(keyword + " operand " + std::to_string(i + 1) + ": " + kind);
            if (kind == "name") {
                EXPECT_TRUE(pool_holds(with(i, "AB"), "AB"));
            } else if (kind == "text") {
                whole_text = true;
                EXPECT_EQ(operands.size(), 1u);
                EXPECT_TRUE(pool_holds(compile_command("@" + keyword + " AB,CD:EF"), "AB,CD:EF"));
            } else if (kind == "byte") {
                EXPECT_NE(with(i, "1"), with(i, "2"));
                EXPECT_EQ(with(i, "1"), with(i, "257"));
            } else if (kind == "word") {
                EXPECT_NE(with(i, "1"), with(i, "257"));
                EXPECT_EQ(with(i, "1"), with(i, "65537"));
            } else if (kind == "long") {
                EXPECT_NE(with(i, "1"), with(i, "65537"));
            } else if (kind == "transition") {
                EXPECT_NE(with(i, "1"), with(i, "257"));
                EXPECT_EQ(with(i, "1000"), with(i, "1099"));
            } else if (kind == "variable") {
                EXPECT_NE(with(i, "V12"), with(i, "V13"));
                EXPECT_NE(with(i, "V12"), with(i, "12"));
            } else if (kind == "condition") {
                whole_text = true;
                EXPECT_NE(with(i, "V1=1"), with(i, "V1=2"));
            } else if (is_keyword(kind)) {
                EXPECT_NE(with(i, kind, true), with(i, "XX", true));
            } else {
                ADD_FAILURE() << "unknown operand kind";
            }
        }
    }
    if (whole_text) return;
    SCOPED_TRACE(keyword + ": a parameter past the last operand");
    std::vector<std::string> more = base;
    more.push_back("1");
    const Compiled one = compile_command("@" + keyword + " " + join(more));
    more.back() = "2";
    EXPECT_EQ(one, compile_command("@" + keyword + " " + join(more)));
    more.back() = "AB";
    EXPECT_EQ(one, compile_command("@" + keyword + " " + join(more)));
}

// How many parameters a form such as `@OBJ n,a,b[,c,d,e]` shows; -1 for an open list.
int form_parameters(const std::string& form, const std::string& keyword) {
    std::string rest = form.substr(keyword.size() + 2, form.size() - keyword.size() - 3);
    if (rest.find("...") != std::string::npos) return -1;
    rest.erase(std::remove_if(rest.begin(), rest.end(),
                              [](char c) { return c == '[' || c == ']' || c == ' '; }),
               rest.end());
    return rest.empty() ? 0 : static_cast<int>(split(rest, ",").size());
}

// Each row of the command reference: its form shows the keyword and as many parameters as
// its operands column lists; the compiler reads those operands as the column says; and the
// keyword needs a blank after it exactly when the blank column says so.
TEST(Guide, CommandFormsFollowTheCompiler) {
    int rows = 0;
    for (const std::string& line : lines_of(read_text(docs() + "/script-commands.md"))) {
        const std::vector<std::string> cells = row_cells(line);
        if (cells.size() != 5 || cells[0].size() < 3 || cells[0][0] != '`') continue;
        ++rows;
        const std::string keyword = cells[0].substr(1, cells[0].size() - 2);
        SCOPED_TRACE(line);
        const std::string& form = cells[1];
        ASSERT_EQ(form.rfind("`@" + keyword, 0), 0u);
        ASSERT_TRUE(form.size() == keyword.size() + 3 || form[keyword.size() + 2] == ' ');
        const std::vector<Operand> operands = parse_operands(cells[2]);
        if (const int n = form_parameters(form, keyword); n >= 0) {
            EXPECT_EQ(static_cast<size_t>(n), operands.size());
        }
        expect_operands_compile(keyword, operands);
        const bool blank_needed =
            compile_command("@" + keyword + "V12") != compile_command("@" + keyword + " V12");
        EXPECT_EQ(cells[3] == "needed", blank_needed);
        EXPECT_TRUE(cells[3] == "needed" || cells[3].empty()) << cells[3];
    }
    EXPECT_GT(rows, 80);
}

// Adds the words of a list such as "S4, S23-S29" to `words`.
void add_words(const std::string& list, std::set<int>& words) {
    for (const std::string& item : split(list, ", ")) {
        const std::vector<std::string> ends = split(item, "-");
        const int first = std::stoi(ends.front().substr(1));
        const int last = std::stoi(ends.back().substr(1));
        for (int w = first; w <= last; ++w)
            EXPECT_TRUE(words.insert(w).second) << "S" << w << " listed twice";
    }
}

// The words a table of the variables page lists in its first column: "S0", "S55-S84",
// "S182, S183".
std::set<int> listed_system_words(const std::string& heading) {
    std::set<int> words;
    bool in_section = false;
    for (const std::string& line : lines_of(read_text(docs() + "/variables.md"))) {
        if (line.rfind("## ", 0) == 0) in_section = line == "## " + heading;
        if (!in_section || line.rfind("| S", 0) != 0) continue;
        add_words(row_cells(line)[0], words);
    }
    return words;
}

std::string word_list(const std::set<int>& words) {
    std::string text;
    for (int w : words)
        text += "S" + std::to_string(w) + " ";
    return text;
}

// The two tables of system words together list exactly the words the engine reads or writes,
// and the words the page calls free are exactly the others.
TEST(Guide, SystemWordTablesFollowTheEngine) {
    std::set<int> engine;
    for (const SystemWordSpan& span : ENGINE_SYSTEM_WORDS)
        for (int w = span.first; w <= span.last; ++w)
            engine.insert(w);
    std::set<int> listed = listed_system_words("System words a script sets");
    const std::set<int> kept = listed_system_words("System words the engine keeps");
    for (int w : kept)
        EXPECT_TRUE(listed.insert(w).second) << "S" << w << " in both tables";
    std::set<int> missing, free;
    std::set_difference(engine.begin(), engine.end(), listed.begin(), listed.end(),
                        std::inserter(missing, missing.end()));
    std::set_difference(listed.begin(), listed.end(), engine.begin(), engine.end(),
                        std::inserter(free, free.end()));
    EXPECT_EQ(word_list(missing), "") << "engine words the page does not list";
    EXPECT_EQ(word_list(free), "") << "words the page lists that the engine leaves alone";

    // The words the page calls free are all the others.
    const std::string text = read_text(docs() + "/variables.md");
    const std::string opening = "All other S words (";
    const size_t at = text.find(opening);
    ASSERT_NE(at, std::string::npos);
    std::string list = text.substr(at + opening.size(), text.find(')', at) - at - opening.size());
    std::replace(list.begin(), list.end(), '\n', ' ');
    list = std::regex_replace(list, std::regex(",? and "), ", ");
    std::set<int> said_free;
    add_words(list, said_free);
    std::set<int> engine_said_free, free_unsaid;
    for (int w = 0; w < 1000; ++w) {
        if (engine.count(w) && said_free.count(w)) engine_said_free.insert(w);
        if (!engine.count(w) && !said_free.count(w)) free_unsaid.insert(w);
    }
    EXPECT_EQ(word_list(engine_said_free), "") << "engine words the page calls free";
    EXPECT_EQ(word_list(free_unsaid), "") << "free words the page does not call free";
}

// The type the configuration page gives a field: "u8", "text 64", "i16 × 4", "rect × 32".
std::string field_type(const ConfigField& f) {
    static const char* const names[] = {"text", "u8", "i8", "u16", "i16", "u32", "rect"};
    std::string type = names[static_cast<int>(f.type)];
    if (f.type == ConfigFieldType::text) type += " " + std::to_string(f.width);
    if (f.count > 1) type += " × " + std::to_string(f.count);
    return type;
}

// Every field's row gives the type and element count the record decoder reads.
TEST(Guide, ConfigurationTypesFollowTheFieldTable) {
    int rows = 0;
    for (const std::string& line : lines_of(read_text(docs() + "/configuration.md"))) {
        const std::vector<std::string> cells = row_cells(line);
        if (cells.size() != 3 || cells[0].size() < 3 || cells[0][0] != '`') continue;
        const ConfigField* f = find_config_field(cells[0].substr(1, cells[0].size() - 2));
        if (f == nullptr) continue;  // the names are held by their own test
        ++rows;
        EXPECT_EQ(cells[1], field_type(*f)) << line;
    }
    EXPECT_EQ(rows, static_cast<int>(config_fields().size()));
}

// A row that names an array field's elements by index ("[0] message text, [1] ...") names
// each element the record holds, and no other.
TEST(Guide, ArrayFieldElementsFollowTheFieldTable) {
    int rows = 0;
    static const std::regex index(R"((^|[^\w`])\[(\d+)\])");
    for (const std::string& line : lines_of(read_text(docs() + "/configuration.md"))) {
        const std::vector<std::string> cells = row_cells(line);
        if (cells.size() != 3 || cells[0].size() < 3 || cells[0][0] != '`') continue;
        const ConfigField* f = find_config_field(cells[0].substr(1, cells[0].size() - 2));
        if (f == nullptr) continue;
        std::set<int> named;
        for (std::sregex_iterator m(cells[2].begin(), cells[2].end(), index), end; m != end; ++m)
            named.insert(std::stoi((*m)[2]));
        if (named.empty()) continue;
        ++rows;
        std::set<int> held;
        for (int i = 0; i < f->count; ++i)
            held.insert(i);
        EXPECT_EQ(named, held) << line;
    }
    EXPECT_GE(rows, 2);  // text_colour, backlog_geometry
}

// A small count as the pages write it ("four"); digits past ten.
std::string count_word(int64_t v) {
    static const char* const words[] = {"no",  "one",   "two",   "three", "four", "five",
                                        "six", "seven", "eight", "nine",  "ten"};
    return v >= 0 && v <= 10 ? words[v] : std::to_string(v);
}

// How the staff roll runs at the display rate the pages count in (60 frames a second): the
// frames a picture takes to fade in whole, and the frames between two line requests at an
// interval of `interval_ms`.
struct RollTiming {
    int picture_fade = 0;
    int line_interval = 0;
};

RollTiming staff_roll_timing(int interval_ms) {
    reset_engine_state();
    vars.system_vars[S_REFRESH_RATE] = 60;
    start_staff_roll(320, interval_ms, 40);
    RollTiming t;
    staff_roll.roll_needs_line = 0;
    for (int frame = 1; frame <= 10000 && (t.picture_fade == 0 || t.line_interval == 0); ++frame) {
        update_staff_roll();
        if (t.picture_fade == 0 && staff_roll.pictures[staff_roll.current_picture].alpha == 255)
            t.picture_fade = frame;
        if (t.line_interval == 0 && staff_roll.roll_needs_line != 0) t.line_interval = frame;
    }
    reset_engine_state();
    return t;
}

// The limits and counts the pages give are the engine's: each phrase, built from the engine's
// constant or from what it does, stands in its page word for word.
TEST(Guide, ScriptPageNumbersFollowTheEngine) {
    const auto n = [](int64_t v) { return std::to_string(v); };
    const RollTiming roll = staff_roll_timing(900);
    ASSERT_GT(roll.picture_fade, 0);
    ASSERT_GT(roll.line_interval, 0);
    const struct {
        std::string page, phrase;
    } cases[] = {
        {"system-screens.md", "A roll picture fades in over " + n(roll.picture_fade) + " frames"},
        {"system-screens.md",
         count_word((roll.picture_fade + roll.line_interval - 1) / roll.line_interval) +
             " lines at 900 ms a line"},
        {"system-screens.md",
         "from its x to " + n(BACKLOG_VOICE_HIT_WIDTH) + " pixels right of it"},
        {"script-commands.md", "fades Ogg music out over " + n(MUSIC_FADE_START) + " / `n` frames"},
        {"script-commands.md", "it stops after " + n(WADY_FADE_END) + " / `n` frames"},
        {"script-commands.md", "entry `n` (1-" + n(DICTIONARY_MAX_ENTRY) + ", flag E(" +
                                   n(E_DICTIONARY_SEEN) + " + `n`))"},
        {"script-commands.md", "more than " + n(kMaxImageSide) + " pixels a side"},
        {"script-commands.md", "calls nest up to " + n(MAX_CALL_DEPTH) + " deep"},
        {"script-commands.md", "character sprite `n` (0-" + n(SPRITE_SLOT_COUNT - 1) + ")"},
        {"script-commands.md", "scene object `n` (0-" + n(SCENE_OBJECT_COUNT - 1) + ")"},
        {"script-language.md", "(n 1-" + n(CODE_RANDOM_END - CODE_RANDOM - 1) + ")"},
        {"script-language.md", "A script may hold " + n(MAX_LABELS) + " labels"},
        {"script-language.md", "Up to " + n(MAX_CHOICE_ITEMS) + " items a block"},
        // The end of the staff roll, told on both pages.
        {"script-commands.md", "fade to black over " + n(STAFF_ROLL_FADE_FRAMES) + " frames"},
        {"system-screens.md", "to black over " + n(STAFF_ROLL_FADE_FRAMES) + " frames"},
        {"script-commands.md",
         "Ogg music over " + n(MUSIC_FADE_START / STAFF_ROLL_MUSIC_FADE_STEP) + " frames"},
        {"system-screens.md",
         "Ogg music over " + n(MUSIC_FADE_START / STAFF_ROLL_MUSIC_FADE_STEP) + " frames"},
        {"script-commands.md",
         "WADY music stops after " + n(WADY_FADE_END / STAFF_ROLL_MUSIC_FADE_STEP) + " frames"},
        {"system-screens.md",
         "WADY music stops after " + n(WADY_FADE_END / STAFF_ROLL_MUSIC_FADE_STEP) + " frames"},
    };
    for (const auto& c : cases) {
        // A phrase may break across the page's lines.
        std::string text = read_text(docs() + "/" + c.page);
        std::replace(text.begin(), text.end(), '\n', ' ');
        EXPECT_NE(text.find(c.phrase), std::string::npos) << c.page << ": " << c.phrase;
    }
}

// The commands that the page says run the next line at once, so that an @SLEEP right after
// them does not hold the script, are those that do; a transition, a timed zoom and a
// statement hold it. Each case is played for a few frames: V1 is set only when the sleep did
// not hold.
TEST(Guide, TransitionZeroParagraphFollowsTheInterpreter) {
    std::string paragraph;
    for (const std::string& line : lines_of(read_text(docs() + "/script-commands.md"))) {
        if (line.rfind("**Transition 0 and the line after it.**", 0) == 0) paragraph = " ";
        if (paragraph.empty()) continue;
        if (line.empty()) break;
        paragraph += line + " ";
    }
    ASSERT_FALSE(paragraph.empty());
    const struct {
        const char* keyword;  // named in the paragraph when the sleep does not hold
        const char* lines;
        bool holds;
    } cases[] = {
        {"@BG NAME,0", "@BG S800,0\n", false},      {"BGZOOM", "@BGZOOM 1500,0,0,0\n", false},
        {"FACE", "@FACE S000,0\n", false},          {"OBJ_SET", "@OBJ_SET 0,S000,0,0,0\n", false},
        {"OBJ_DEL", "@OBJ_DEL 0\n", false},         {"CHAR", "@CHAR 0,S000,320,0\n", false},
        {"DEL_CHAR", "@DEL_CHAR 0\n", false},       {"POS_SPR", "@POS_SPR 0,320,0,0\n", false},
        {"TRANS_SPR", "@TRANS_SPR 0,128\n", false}, {"ZOOM_SPR", "@ZOOM_SPR 0,100,0\n", false},
        {nullptr, "@BG S800,0\n; a note\n", false}, {nullptr, "@BG S800\n", true},
        {nullptr, "@BGZOOM 1500,1000,0,0\n", true}, {nullptr, "@BG S800,0\n!V9=1\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        if (c.keyword != nullptr) {
            EXPECT_NE(paragraph.find(std::string("`") + c.keyword + "`"), std::string::npos);
        }
        test::TempDir dir;
        const std::string game = test::make_small_game(
            dir, {{"_start", std::string(c.lines) + "@SLEEP 3000\n!V1=1\n@SLEEP 3000\n"}});
        ASSERT_EQ(test::run_tool("vesk-replay", "--frames 4 --saves '" + dir.file("saves") +
                                                    "' --vars '" + dir.file("vars.txt") + "' '" +
                                                    game + "' 2> /dev/null"),
                  0);
        const std::string vars = read_text(dir.file("vars.txt"));
        EXPECT_EQ(vars.find("V1=1\n") == std::string::npos, c.holds) << vars;
    }
}

using test::solid_png;

constexpr uint32_t kSceneGreen = 0x008000;   // the background S080 every played story shows
constexpr uint32_t kThumbRed = 0xFF0000;     // THM, the picture of @SAVE_THMB
constexpr uint32_t kLoadMagenta = 0xC800C8;  // sys_ld1 over the whole screen
constexpr uint32_t kLetterTan = 0xC8B478;    // LETTER, a window of @CHG_TW
constexpr uint32_t kMarkYellow = 0xFFFF00;   // sys_clickw, the click-wait mark

// The game the played facts share: a 600 x 120 window at 20, 340 typing 20 characters a line,
// the mark 16 pixels square, ten save slots a page with thumbnails, automatic saves on page 1
// (slot 1 newest), quick saves on page 2 (slot 11 newest), quick button 8 at 500, 10, and
// the settings' text-at-once switch (3, 4) and OK button.
const std::string kPlayedConfig =
    std::string(test::kSmallGameConfig) +
    "click_wait_mode = 0\n"
    "window0_x = 20\nwindow0_y = 340\nwindow0_width = 600\nwindow0_height = 120\n"
    "window0_char_width = 26\nwindow0_line_height = 32\nwindow0_text_x = 20\n"
    "window0_text_y = 20\nwindow0_text_width = 560\nwindow0_text_height = 90\n"
    "derive_line_counts = 1\ndefault_window_opacity = 255\n"
    "click_mark_cells = 1\nclick_mark_frames = 4\nclick_mark_x = 560\nclick_mark_y = 90\n"
    "save_columns = 2\nsave_rows = 5\nsave_pages = 2\nauto_save_page = 1\nquick_save_page = 2\n"
    "save_thumbnail_width = 32\nsave_thumbnail_height = 24\n"
    "quick_buttons_in_game_area = 1\nquick_button_x[7] = 500\nquick_button_y[7] = 10\n"
    "settings_button[3] = 10, 10, 60, 40\nsettings_button[4] = 70, 10, 120, 40\n"
    "settings_button_64_70[0] = 10, 400, 100, 440\n";

// Scripts as the pages write them (UTF-8) in the engine's Shift-JIS.
test::ScriptSources shift_jis(const test::ScriptSources& scripts) {
    test::ScriptSources out;
    for (const auto& [name, lines] : scripts)
        out.emplace_back(name, utf8_to_cp932(lines).value());
    return out;
}

uint32_t shot_rgb(const test::TempDir& dir, int x, int y) {
    return test::load_picture(dir.file("shot.png")).rgb(x, y);
}

// The load screen's picture fills the shot's middle (drawn at an opacity a shade below full).
bool shot_shows_load_screen(const test::TempDir& dir) {
    const uint32_t rgb = shot_rgb(dir, 320, 240);
    const auto near = [](uint32_t a, uint32_t b) { return (a > b ? a - b : b - a) <= 2; };
    return near(rgb >> 16, kLoadMagenta >> 16) && near(rgb >> 8 & 255, kLoadMagenta >> 8 & 255) &&
           near(rgb & 255, kLoadMagenta & 255);
}

// Some pixel of the shot's rectangle is white: text stands there.
bool shot_has_text(const test::TempDir& dir, int left, int top, int right, int bottom) {
    const test::Picture shot = test::load_picture(dir.file("shot.png"));
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (shot.rgb(x, y) == 0xFFFFFF) return true;
    return false;
}

bool saved(const test::TempDir& dir, int slot) {
    char name[32];
    std::snprintf(name, sizeof name, "saves/save%02d.sav", slot);
    return file_exists(dir.file(name));
}

// The top-left pixel of the newest quick save's thumbnail (0 without that save).
uint32_t quick_save_thumbnail(const test::TempDir& dir) {
    std::string file;
    if (!read_whole_file(dir.file("saves/save11.sav"), file) || file.size() < SLOT_THUMBNAIL_AT + 4)
        return 0;
    const auto byte = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<uint8_t>(file[SLOT_THUMBNAIL_AT + i]));
    };
    return byte(2) << 16 | byte(1) << 8 | byte(0);  // B, G, R
}

// Facts of the saving, loading and window pages that name commands, settings buttons and
// menu-lock values, each played: the phrase stands in its page, and a game built for it
// does what the phrase says.
TEST(Guide, SavingLoadingAndWindowFactsFollowTheGame) {
    struct Play {
        std::string config, input;  // added to the shared configuration; vesk-replay's input
        int shot_frame;             // also the run's last frame
    };
    const Play quick_save = {"", "0 until-click\n0 key 0x1F\n1 keyup 0x1F\n", 90};
    const Play button_8 = {"", "0 until-click\n0 move 520 20\n2 click 520 20\n", 90};
    const Play menu_load = {"", "0 until-click\n0 menu ロード\n", 90};
    const Play typed = {"", "", 60};
    const Play next_line = {"", "40 click 320 240\n", 90};
    const Play opened = {"", "", 30};
    // The settings open, the text-at-once switch is turned on and OK pressed.
    const std::string at_once_on = "40 click 90 20\n60 click 50 420\n";
    const Play at_once = {"", at_once_on, 62};
    const Play at_once_with_slider = {"settings_button_73_81[8] = 200, 200, 400, 230\n", at_once_on,
                                      62};
    const std::string twenty = "あいうえおかきくけこさしすせそたちつてと\n";
    const struct {
        const char* page;
        const char* phrase;
        test::ScriptSources scripts;
        Play play;
        void (*check)(const test::TempDir&);
    } cases[] = {
        // @SAVE_THMB: the picture outlives a jump and a chain, not a return or an empty name.
        {"script-commands.md",
         "A `JMP` or `CHAIN` keeps it",
         {{"_start", "!S1=1\n@BG S080\n@SAVE_THMB THM\n@JMP NEXT\n"}, {"NEXT", "あ\n"}},
         quick_save,
         [](const test::TempDir& d) { EXPECT_EQ(quick_save_thumbnail(d), kThumbRed); }},
        {"script-commands.md",
         "A `JMP` or `CHAIN` keeps it",
         {{"_start", "!S1=1\n@BG S080\n@SAVE_THMB THM\n@CHAIN NEXT\n"}, {"NEXT", "あ\n"}},
         quick_save,
         [](const test::TempDir& d) { EXPECT_EQ(quick_save_thumbnail(d), kThumbRed); }},
        {"script-commands.md",
         "until an `END` or `RETURN` runs",
         {{"_start", "!S1=1\n@BG S080\n@CALL SUB\nあ\n"}, {"SUB", "@SAVE_THMB THM\n@RETURN\n"}},
         quick_save,
         [](const test::TempDir& d) { EXPECT_EQ(quick_save_thumbnail(d), kSceneGreen); }},
        {"script-commands.md",
         "until an `END` or `RETURN` runs",
         {{"_start", "!S1=1\n@BG S080\n@CALL SUB\nあ\n"}, {"SUB", "@SAVE_THMB THM\n@END\n"}},
         quick_save,
         [](const test::TempDir& d) { EXPECT_EQ(quick_save_thumbnail(d), kSceneGreen); }},
        {"script-commands.md",
         "`@SAVE_THMB` with no name drops it",
         {{"_start", "!S1=1\n@BG S080\n@SAVE_THMB THM\n@SAVE_THMB\nあ\n"}},
         quick_save,
         [](const test::TempDir& d) { EXPECT_EQ(quick_save_thumbnail(d), kSceneGreen); }},
        // @CHG_TW: the line length of layout 0 (20 characters) runs past the 240-pixel window,
        // and the mark leaves cx,cy for the window's left edge once the line ends.
        {"script-commands.md",
         "a line longer than the new window runs past its edge",
         {{"_start", "@BG S080\n@CHG_TW LETTER,100,60,20,20,200,160,0,0,200,150\n" + twenty}},
         typed,
         [](const test::TempDir& d) {
             EXPECT_TRUE(shot_has_text(d, 345, 90, 640, 120));
             EXPECT_FALSE(shot_has_text(d, 100, 128, 340, 260));  // one line, not wrapped
         }},
        {"script-commands.md",
         "(lines on the page) × line height + 12 pixels below the window's top",
         {{"_start", "@BG S080\n@CHG_TW LETTER,100,60,20,20,200,160,0,0,200,150\nあ\n"}},
         typed,
         [](const test::TempDir& d) {
             EXPECT_EQ(shot_rgb(d, 100, 60 + 32 + 12), kMarkYellow);
             EXPECT_EQ(shot_rgb(d, 115, 60 + 32 + 12 + 15), kMarkYellow);
             EXPECT_EQ(shot_rgb(d, 100 + 200, 60 + 150), kLetterTan);
         }},
        {"script-commands.md",
         "moves the window but keeps its picture",
         {{"_start",
           "@BG S080\n@CHG_TW LETTER,100,60,20,20,200,160,0,0,200,150\nあ\n"
           "@CHG_TW NOTE,300,300,20,20,200,160,0,0,200,150\nか\n"}},
         next_line,
         [](const test::TempDir& d) {
             EXPECT_EQ(shot_rgb(d, 310, 420), kLetterTan);
             EXPECT_EQ(shot_rgb(d, 110, 200), kSceneGreen);
         }},
        // Text at once (buttons 3-4) acts only without a rectangle for button 81.
        {"variables.md",
         "only in a game that gives settings button 81 (the text-speed slider) no rectangle",
         {{"_start", "@CONFIG\n@CLS\n" + twenty}},
         at_once,
         [](const test::TempDir& d) { EXPECT_TRUE(shot_has_text(d, 530, 360, 580, 400)); }},
        {"configuration.md",
         "3-4 text at once off/on (acting only while button 81 has no rectangle",
         {{"_start", "@CONFIG\n@CLS\n" + twenty}},
         at_once_with_slider,
         [](const test::TempDir& d) { EXPECT_FALSE(shot_has_text(d, 530, 360, 580, 400)); }},
        // The menu lock S0 and the ways to the load screen and the quick save.
        {"system-screens.md",
         "quick buttons 7 (save) and 8 (load) only while S0 is 0",
         {{"_start", "!S1=1\n@SAVECTRL 0\n@BG S080\nあ\n"}},
         button_8,
         [](const test::TempDir& d) { EXPECT_TRUE(shot_shows_load_screen(d)); }},
        {"system-screens.md",
         "quick buttons 7 (save) and 8 (load) only while S0 is 0",
         {{"_start", "!S1=1\n@SAVECTRL 1\n@BG S080\nあ\n"}},
         button_8,
         [](const test::TempDir& d) { EXPECT_FALSE(shot_shows_load_screen(d)); }},
        {"system-screens.md",
         "the load screen while S0 is 0 or 1",
         {{"_start", "!S1=1\n@SAVECTRL 1\n@BG S080\nあ\n"}},
         menu_load,
         [](const test::TempDir& d) { EXPECT_TRUE(shot_shows_load_screen(d)); }},
        {"system-screens.md",
         "the load screen while S0 is 0 or 1",
         {{"_start", "!S1=1\n@SAVECTRL 2\n@BG S080\nあ\n"}},
         menu_load,
         [](const test::TempDir& d) { EXPECT_FALSE(shot_shows_load_screen(d)); }},
        {"system-screens.md",
         "S quick-saves (only while S0 is 0 and S1 is 1",
         {{"_start", "!S1=1\n@SAVECTRL 0\n@BG S080\nあ\n"}},
         quick_save,
         [](const test::TempDir& d) { EXPECT_TRUE(saved(d, 11)); }},
        {"system-screens.md",
         "S quick-saves (only while S0 is 0 and S1 is 1",
         {{"_start", "!S1=1\n@SAVECTRL 1\n@BG S080\nあ\n"}},
         quick_save,
         [](const test::TempDir& d) { EXPECT_FALSE(saved(d, 11)); }},
        // Automatic saves: a choice list, a click map and the course select, not the map.
        {"configuration.md",
         "one each time a choice list, a click map or the course select opens",
         {{"_start", "!S1=1\n@SELECT\n{\n<あ\n<い\n}\n"}},
         opened,
         [](const test::TempDir& d) { EXPECT_TRUE(saved(d, 1)); }},
        {"configuration.md",
         "one each time a choice list, a click map or the course select opens",
         {{"_start", "!S1=1\n@CLICKMAP PLACE\n{\n<あ\n}\n"},
          {"_MAP", "#RULE_MAP_OLD\n:PLACE\nGRA:S000,S000\n0,0,0,100,100\n"}},
         opened,
         [](const test::TempDir& d) { EXPECT_TRUE(saved(d, 1)); }},
        {"configuration.md",
         "one each time a choice list, a click map or the course select opens",
         {{"_start", "!S1=1\n@MAP\n"}},
         opened,
         [](const test::TempDir& d) { EXPECT_TRUE(saved(d, 1)); }},
        {"configuration.md",
         "the map screen of `@MAP name` makes none",
         {{"_start", "!S1=1\n@MAP PLACES\n"}, {"MAPCTRL", "SIZE,10,10\nEXIT2,0,0,100,100\n"}},
         opened,
         [](const test::TempDir& d) { EXPECT_FALSE(saved(d, 1)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + ": " + c.phrase);
        std::string text = read_text(docs() + "/" + c.page);
        std::replace(text.begin(), text.end(), '\n', ' ');
        EXPECT_NE(text.find(c.phrase), std::string::npos);
        test::TempDir dir;
        fs::create_directories(dir.file("src/pictures"));
        solid_png(dir, "sys_tw", 600, 120, 0x282878);
        solid_png(dir, "sys_clickw", 16, 16, kMarkYellow);
        solid_png(dir, "sys_ld1", 640, 480, kLoadMagenta);
        solid_png(dir, "SYS_QB08A", 60, 30, 0x646464);
        solid_png(dir, "SYS_QB08B", 60, 30, 0xC8C8C8);
        solid_png(dir, "THM", 64, 48, kThumbRed);
        solid_png(dir, "LETTER", 240, 200, kLetterTan);
        solid_png(dir, "NOTE", 300, 100, 0xC83C3C);
        const std::string game =
            test::make_small_game(dir, shift_jis(c.scripts), kPlayedConfig + c.play.config);
        dir.write("input.txt", c.play.input);
        const std::string frame = std::to_string(c.play.shot_frame);
        ASSERT_EQ(test::run_tool("vesk-replay",
                                 "--frames " + std::to_string(c.play.shot_frame + 1) +
                                     " --input '" + dir.file("input.txt") + "' --saves '" +
                                     dir.file("saves") + "' --shot " + frame + ":'" +
                                     dir.file("shot.png") + "' '" + game + "' 2> /dev/null"),
                  0);
        c.check(dir);
    }
}

// Each button of the dictionary's table answers the mouse in the box the page gives it, from
// its corner to the last pixel of its size, and not beside it.
TEST(Guide, DictionaryButtonsFollowTheScreen) {
    reset_engine_state();
    static const std::regex row(R"(^\| `SYS_MP_\w+` \| (\d+), (\d+) \| (\d+) × (\d+) \|)");
    const auto hovered_at = [](int x, int y) {
        dictionary_screen.hovered = 0;
        frame_state.mouse_x = x;
        frame_state.mouse_y = y;
        hover_dictionary();
        return dictionary_screen.hovered;
    };
    int button = 0;
    for (const std::string& line : lines_of(read_text(docs() + "/system-screens.md"))) {
        std::smatch m;
        if (!std::regex_search(line, m, row)) continue;
        ++button;
        SCOPED_TRACE(line);
        const int x = std::stoi(m[1]), y = std::stoi(m[2]);
        const int right = x + std::stoi(m[3]) - 1, bottom = y + std::stoi(m[4]) - 1;
        EXPECT_EQ(hovered_at(x, y), button);
        EXPECT_EQ(hovered_at(right, bottom), button);
        for (const auto& [ox, oy] :
             {std::pair{x - 1, y}, {x, y - 1}, {right + 1, bottom}, std::pair{right, bottom + 1}})
            EXPECT_NE(hovered_at(ox, oy), button) << ox << ", " << oy;
    }
    EXPECT_EQ(button, DICTIONARY_BUTTONS);
    reset_engine_state();
}

// The E flags set now, as a list such as "E501 E998 ".
std::string set_global_flags() {
    std::string text;
    for (int e = 0; e < 1000; ++e)
        if (test_global_flag(e)) text += "E" + std::to_string(e) + " ";
    return text;
}

// The dictionary's flags as both pages give them are the ones `@DICT` sets: its first entry
// sets the first flag, its last entry the last, and a number past the last sets none, so the
// game-cleared flag the variables page names is never one of them.
TEST(Guide, DictionaryFlagsFollowTheScreen) {
    const std::string variables = read_text(docs() + "/variables.md");
    const std::string definitions = read_text(docs() + "/definition-scripts.md");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        variables, m,
        std::regex(R"(\| E(\d+)-E(\d+) \| the dictionary's marks: entry `n` \(1-(\d+)\))")));
    const int first_flag = std::stoi(m[1]), last_flag = std::stoi(m[2]);
    const int last_entry = std::stoi(m[3]);
    ASSERT_TRUE(
        std::regex_search(variables, m, std::regex(R"(\| E(\d+) \| the game has been cleared)")));
    EXPECT_EQ(std::stoi(m[1]), E_GAME_CLEARED);
    ASSERT_TRUE(std::regex_search(
        definitions, m,
        std::regex(R"(entries run from 1 to (\d+), whose\s+flags are E(\d+)-E(\d+))")));
    EXPECT_EQ(std::stoi(m[1]), last_entry);
    EXPECT_EQ(std::stoi(m[2]), first_flag);
    EXPECT_EQ(std::stoi(m[3]), last_flag);

    const auto flags_after_dict = [](int n) {
        reset_engine_state();
        dictionary_command(n);
        return set_global_flags();
    };
    EXPECT_EQ(flags_after_dict(1), "E" + std::to_string(first_flag) + " ");
    EXPECT_EQ(flags_after_dict(last_entry), "E" + std::to_string(last_flag) + " ");
    EXPECT_EQ(flags_after_dict(last_entry + 1), "");
    reset_engine_state();
}

// The course select's tables: each course answers the mouse in the box the page gives it (the
// third only while it is unlocked), its panel, lit picture and first mark stand where the
// screen puts them, and the "d" marks are the ones the page names.
TEST(Guide, CourseSelectFollowsTheScreen) {
    reset_engine_state();
    static const std::regex panel_row(
        R"(^\| `sys_cs_([abc])1` \| (\d+), (\d+) \| (\d+) × (\d+) \| (.*) \|$)");
    static const std::regex mark_row(R"(^\| course (\d) \| (\d+), (\d+) \| (.*) \|$)");
    static const std::regex number(R"(\d+)");
    int16_t& third_open = vars.v_vars[200];
    const auto hovered_at = [](int x, int y) {
        map_screen.hover = 0;
        frame_state.mouse_x = x;
        frame_state.mouse_y = y;
        hover_map_screen();
        return map_screen.hover;
    };
    const std::string page = read_text(docs() + "/system-screens.md");
    int courses = 0, rows = 0;
    for (const std::string& line : lines_of(page)) {
        std::smatch m;
        SCOPED_TRACE(line);
        if (std::regex_search(line, m, panel_row)) {
            const int course = ++courses;
            ASSERT_LE(course, 3);
            EXPECT_EQ(m[1].str()[0] - 'a' + 1, course);
            const CoursePoint at = COURSE_PANEL_AT[course - 1];
            const int x = std::stoi(m[2]), y = std::stoi(m[3]);
            EXPECT_EQ(x, at.x);
            EXPECT_EQ(y, at.y);
            EXPECT_EQ(std::stoi(m[4]), COURSE_PANEL_W);
            EXPECT_EQ(std::stoi(m[5]), COURSE_PANEL_H);
            EXPECT_NE(m[6].str().find(std::string("`") + COURSE_PICTURES[course - 1] + "` lit"),
                      std::string::npos);
            const int right = x + std::stoi(m[4]) - 1, bottom = y + std::stoi(m[5]) - 1;
            third_open = 1;
            EXPECT_EQ(hovered_at(x, y), course);
            EXPECT_EQ(hovered_at(right, bottom), course);
            for (const auto& [ox, oy] : {std::pair{x - 1, y},
                                         {x, y - 1},
                                         {right + 1, bottom},
                                         std::pair{right, bottom + 1}})
                EXPECT_NE(hovered_at(ox, oy), course) << ox << ", " << oy;
            third_open = 0;
            EXPECT_EQ(hovered_at(x, y) == course, course != 3);
        } else if (std::regex_search(line, m, mark_row)) {
            const int course = ++rows;
            ASSERT_LE(course, 3);
            EXPECT_EQ(std::stoi(m[1]), course);
            EXPECT_EQ(std::stoi(m[2]), COURSE_MARK_AT[course - 1].x);
            EXPECT_EQ(std::stoi(m[3]), COURSE_MARK_AT[course - 1].y);
            std::set<int> named, drawn;
            const std::string cell = m[4];
            for (std::sregex_iterator i(cell.begin(), cell.end(), number), end; i != end; ++i)
                named.insert(std::stoi(i->str()));
            for (int mark = 0; mark < COURSE_MARKS; ++mark)
                if (course_mark_uses_d(course, mark)) drawn.insert(mark + 1);
            EXPECT_EQ(named, drawn);
        }
    }
    EXPECT_EQ(courses, 3);
    EXPECT_EQ(rows, 3);
    // The row's spacing and length, and which picture is which mark, wherever the lines break.
    std::string flat = page;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    const auto names = [&](const std::string& text) {
        EXPECT_NE(flat.find(text), std::string::npos) << text;
    };
    names("at most " + std::to_string(COURSE_MARKS) + " marks");
    names("stands " + std::to_string(COURSE_MARK_GAP) + " pixels to its right");
    names(std::string("A mark is `") + COURSE_PICTURES[COURSE_MARK_E] +
          "`, except where the table names `" + COURSE_PICTURES[COURSE_MARK_D] + "`");
    names(std::string("as `") + COURSE_PICTURES[COURSE_MARK_E_NEXT] + "` (`" +
          COURSE_PICTURES[COURSE_MARK_D_NEXT] + "` where");
    reset_engine_state();
}

// The games whose files the pages quote: the demo and the examples of docs/examples.
std::vector<std::string> quoted_games() {
    std::vector<std::string> games = {test::source_dir() + "/demo"};
    for (const auto& e : fs::directory_iterator(docs() + "/examples"))
        if (e.is_directory()) games.push_back(e.path().string());
    std::sort(games.begin() + 1, games.end());
    return games;
}

// Lines of the game files a fenced block of kind `kind` may quote, one list per file.
std::vector<std::vector<std::string>> quotable_files(const std::string& kind) {
    std::vector<std::vector<std::string>> files;
    for (const std::string& game : quoted_games()) {
        if (kind == "config") {
            files.push_back(lines_of(read_text(game + "/config.txt")));
            continue;
        }
        for (const auto& e : fs::directory_iterator(game + "/scripts")) {
            const std::string ext = e.path().extension().string();
            if (ext != ".S" && ext != ".s") continue;
            // Scripts are Shift-JIS; the pages are UTF-8.
            files.push_back(lines_of(cp932_to_utf8(read_text(e.path().string()))));
        }
    }
    return files;
}

bool quoted_in(const std::vector<std::string>& run,
               const std::vector<std::vector<std::string>>& files) {
    for (const auto& file : files)
        if (std::search(file.begin(), file.end(), run.begin(), run.end()) != file.end())
            return true;
    return false;
}

// A ```vesk block is a run of script lines and a ```config block a run of config.txt lines
// of a game that a test builds and plays (a "..." line leaves lines out), so no example in
// the guide is one that does not compile or run.
TEST(Guide, ExamplesInThePagesComeFromGamesThatArePlayed) {
    const std::vector<std::vector<std::string>> scripts = quotable_files("vesk");
    const std::vector<std::vector<std::string>> configs = quotable_files("config");
    int blocks = 0;
    for (const auto& e : fs::directory_iterator(docs())) {
        if (e.path().extension() != ".md") continue;
        const std::string page = e.path().filename().string();
        std::string kind;
        std::vector<std::string> run;
        int line_number = 0;
        for (const std::string& line : lines_of(read_text(e.path().string()))) {
            ++line_number;
            if (kind.empty()) {
                if (line == "```vesk" || line == "```config") {
                    kind = line.substr(3);
                    ++blocks;
                }
                continue;
            }
            if (line == "```" || line == "...") {
                if (!run.empty()) {
                    EXPECT_TRUE(quoted_in(run, kind == "vesk" ? scripts : configs))
                        << page << ":" << line_number << ": not in a played game:\n"
                        << run.front();
                }
                run.clear();
                if (line == "```") kind.clear();
                continue;
            }
            run.push_back(line);
        }
        EXPECT_TRUE(kind.empty()) << page << ": a code block is not closed";
    }
    EXPECT_GT(blocks, 10);
}

// The scripts of every quoted game compile with vesk-build; each example game of docs/examples
// is then made with vesk-mkgame and plays headless; its expect.txt gives the frames to play
// ("frames N") and the variables the run must end with (lines of --vars).
TEST(Guide, ExampleGamesBuildAndPlay) {
    for (const std::string& example : quoted_games()) {
        SCOPED_TRACE(example);
        test::TempDir dir;
        fs::copy(example + "/scripts", dir.file("scripts"));
        ASSERT_EQ(
            test::run_tool("vesk-build", "compile --all '" + dir.file("scripts") + "' > /dev/null"),
            0);
        if (example == test::source_dir() + "/demo") continue;  // played by its own test
        fs::copy(example, dir.file("src"), fs::copy_options::recursive);
        ASSERT_EQ(test::run_tool("vesk-mkgame", "'" + dir.file("src") + "' '" + dir.file("game") +
                                                    "' 2> /dev/null"),
                  0);
        std::string frames = "600";
        std::vector<std::string> expected;
        for (const std::string& line : lines_of(read_text(example + "/expect.txt"))) {
            if (line.rfind("frames ", 0) == 0)
                frames = line.substr(7);
            else if (!line.empty() && line[0] != '#')
                expected.push_back(line);
        }
        std::string input;
        if (file_exists(example + "/input.txt")) input = "--input '" + example + "/input.txt' ";
        ASSERT_EQ(test::run_tool("vesk-replay", "--frames " + frames + " " + input + "--vars '" +
                                                    dir.file("vars.txt") + "' '" +
                                                    dir.file("game") + "'"),
                  0);
        const std::string vars = read_text(dir.file("vars.txt"));
        for (const std::string& line : expected)
            EXPECT_NE(vars.find(line + "\n"), std::string::npos) << line << "\n" << vars;
    }
}

// The green runs along row `y` of a picture file (PNG or BMP): how many of the 8 x 8 green
// parts the tests below put side by side stand on that row.
int green_parts_on_row(const std::string& path, int y) {
    const bool bmp = path.size() > 4 && path.substr(path.size() - 4) == ".BMP";
    const int image = bmp ? load_bmp_soft_image(path) : load_png_soft_image(path);
    EXPECT_NE(image, -1) << path;
    if (image == -1) return -1;
    int w = 0, h = 0;
    dxlib_get_soft_image_size(image, &w, &h);
    const uint8_t* row = dxlib_get_soft_image_pixels(image) + static_cast<size_t>(y) * w * 4;
    int runs = 0;
    bool in_run = false;
    for (int x = 0; x < w; ++x) {
        const uint8_t* p = row + x * 4;  // B, G, R, A
        const bool green = p[1] > 200 && p[0] < 60 && p[2] < 60;
        if (green && !in_run) ++runs;
        in_run = green;
    }
    dxlib_delete_soft_image(image);
    return runs;
}

// The numbers of layers tools.md (and README.md) says the picture exports draw, against what
// vesk-build exports and what the game shows of the same definitions: a background of a base
// and ten parts, a sprite of a body and eight parts, each part a green square 20 pixels right
// of the one before.
TEST(Guide, ExportLayerCountsFollowTheToolAndTheGame) {
    const auto said = [](const std::string& file, const std::string& pattern) {
        std::string text = read_text(file);
        std::replace(text.begin(), text.end(), '\n', ' ');
        std::smatch m;
        EXPECT_TRUE(std::regex_search(text, m, std::regex(pattern))) << file << ": " << pattern;
        std::vector<std::string> counts;
        for (size_t i = 1; i < m.size(); ++i)
            counts.push_back(m[i]);
        return counts;
    };
    const std::vector<std::string> tools =
        said(docs() + "/tools.md",
             R"(composes a background's base picture and its first (\w+) parts only \(the game )"
             R"(shows up to (\w+)\), and `sprite-sheets` draws every layer line of a sprite )"
             R"(\(the game shows the body and its first (\w+) parts\))");
    // Two searches, not one with ".*" between them: std::regex recurses once a character.
    std::vector<std::string> readme =
        said(test::source_dir() + "/README.md",
             R"(its base picture and its first (\w+) parts only, where the game shows up to )"
             R"((\w+),)");
    readme.push_back(said(test::source_dir() + "/README.md",
                          R"(each is drawn with every layer line \(the game shows the body and )"
                          R"(its first (\w+) parts\))")
                         .at(0));
    ASSERT_EQ(tools.size(), 3u);
    EXPECT_EQ(readme, tools);

    test::TempDir dir;
    fs::create_directories(dir.file("src/pictures"));
    const auto solid = [&](const std::string& name, int w, int h, int r, int g, int b) {
        const int image = dxlib_make_soft_image(w, h);
        dxlib_fill_soft_image(image, r, g, b, 255);
        EXPECT_EQ(save_soft_image_png(dir.file("src/pictures/" + name + ".png"), image), 0);
        dxlib_delete_soft_image(image);
    };
    solid("BASE", 640, 480, 0, 0, 255);
    solid("BODY", 200, 100, 255, 0, 0);
    // The game keeps a part's offset with its picture: each part needs a picture of its own.
    for (int i = 0; i < 10; ++i)
        solid("PART" + std::to_string(i), 8, 8, 0, 255, 0);
    const auto parts = [](int count) {
        std::string lines;
        for (int i = 0; i < count; ++i)
            lines += "PART" + std::to_string(i) + "," + std::to_string(20 * i) + ",0\n";
        return lines;
    };
    const std::string game =
        test::make_small_game(dir, {{"_start", "@BG #MANY,4\n@SPR #S,4\n@SLEEP 30000\n"},
                                    {"_bgset", "#RULE_BG2\n#MANY\nBASE\n" + parts(10) + "#END\n"},
                                    {"_sprset", "#RULE_SPR2\n#S\nBODY\n" + parts(8) + "#END\n"}});
    // The background's parts stand along the top; the sprite's along the body's top, the body
    // standing on the bottom of the 480-pixel screen, on the export's sheet as in the game.
    const int background_row = 4, sprite_row = 480 - 100 + 4;

    ASSERT_EQ(test::run_tool("vesk-build", "export-backgrounds '" + game + "' > /dev/null"), 0);
    ASSERT_EQ(test::run_tool("vesk-build", "sprite-sheets '" + game + "' > /dev/null"), 0);
    EXPECT_EQ(count_word(green_parts_on_row(game + "/BMP/#MANY.BMP", background_row)), tools[0]);
    EXPECT_EQ(green_parts_on_row(game + "/BMP/#S.BMP", sprite_row), 8);  // every layer line

    ASSERT_EQ(test::run_tool("vesk-replay", "--frames 30 --saves '" + dir.file("saves") +
                                                "' --shot 29:'" + dir.file("shot.png") + "' '" +
                                                game + "' 2> /dev/null"),
              0);
    EXPECT_EQ(count_word(green_parts_on_row(dir.file("shot.png"), background_row)), tools[1]);
    EXPECT_EQ(count_word(green_parts_on_row(dir.file("shot.png"), sprite_row)), tools[2]);
}

// With VESK_TRACE=1 a game without the confirmation panel's pictures says so once, by name.
TEST(Guide, TraceNamesAMissingSystemPictureOnce) {
    test::TempDir dir;
    const std::string game = test::make_small_game(dir, {{"_start", "@EXITGAME\n@EXITGAME\n"}});
    dir.write("input.txt", std::string("5 rclick 10 10\n"));
    ASSERT_EQ(std::system(("VESK_TRACE=1 '" + std::string(VESK_BINARY_DIR) +
                           "/vesk-replay' --frames 12 --input '" + dir.file("input.txt") + "' '" +
                           game + "' 2> '" + dir.file("err.txt") + "'")
                              .c_str()),
              0);
    const std::string err = read_text(dir.file("err.txt"));
    const std::string line = "vesk: missing: system picture SYS_PANEL\n";
    const size_t first = err.find(line);
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(line, first + 1), std::string::npos) << err;
    EXPECT_NE(err.find("system picture SYS_PANEL_Y1\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace vesk
