// The game maker's guide in docs/ against the code: the command and configuration references
// name exactly what the compiler and the record decoder know, every script and configuration
// excerpt in a page stands in a game that is built and played, and the example games run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/files.h"
#include "script/compiler/commands.h"
#include "shell/config.h"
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
