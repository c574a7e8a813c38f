// The half-width text warning against the engine: each text line is played in a game of its
// own beside the line that the warning says the player sees, and the two pictures match.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "platform/encoding.h"
#include "test_support.h"
#include "tools/game_maker.h"

namespace vesk {
namespace {

const char* const kConfig =
    "game_title = \"Text\"\nwindow_title = \"Text\"\nscreen_size_selector = 1\n"
    "message_glyph_size = 24\nclick_wait_mode = 0\nderive_line_counts = 1\n"
    "default_window_opacity = 255\n"
    "window0_x = 20\nwindow0_y = 420\nwindow0_width = 760\nwindow0_height = 170\n"
    "window0_char_width = 24\nwindow0_line_height = 32\nwindow0_text_x = 30\n"
    "window0_text_y = 54\nwindow0_text_width = 700\nwindow0_text_height = 126\n";

struct Played {
    std::vector<std::string> warnings;  // of half-width text
    test::Picture shot;
};

// Builds a game that shows the text line and plays it until the line is typed.
Played play(const std::string& line) {
    Played p;
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("src/scripts"));
    std::filesystem::create_directories(dir.file("src/pictures"));
    dir.write("src/config.txt", std::string(kConfig));
    dir.write("src/scripts/_DEF.S", std::string("; no macros\n"));
    dir.write("src/scripts/_start.S", "@BG BG1\n" + line + "\n");
    test::solid_png(dir, "BG1", 800, 600, 0x008000);
    test::solid_png(dir, "sys_tw", 760, 170, 0x282878);
    std::vector<std::string> errors, warnings;
    EXPECT_TRUE(make_game_folder(dir.file("src"), dir.file("game"), errors, &warnings));
    for (const std::string& w : warnings)
        if (w.find("half-width") != std::string::npos) p.warnings.push_back(w);
    EXPECT_EQ(test::replay("--frames 121 --shot 120:" + test::quoted(dir.file("shot.png")) + " " +
                           test::quoted(dir.file("game"))),
              0);
    p.shot = test::load_picture(dir.file("shot.png"));
    return p;
}

TEST(HalfWidthTextReplay, WarnedExactlyWhereCharactersVanish) {
    const auto sjis = [](const std::string& utf8) { return utf8_to_cp932(utf8).value(); };
    const struct {
        const char* line;    // UTF-8
        const char* shown;   // the line the player sees
        const char* quoted;  // what the warning quotes; "" for no warning
    } cases[] = {
        {"犯人はAさん。123年", "犯人はさん。年", "\"A\", \"123\""},
        {"ｱｲｳ半角カナ。", "半角カナ。", "\"ｱｲｳ\""},
        {"記号!?です。", "記号です。", "\"!?\""},
        {"閉じないか[Aな", "閉じないかな", "\"[A\""},
        {"タグ[S 0]です。", "タグです。", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Played line = play(sjis(c.line));
        const Played shown = play(sjis(c.shown));
        EXPECT_TRUE(shown.warnings.empty());
        ASSERT_FALSE(shown.shot.bgra.empty());
        // The window shows the text: some pixel of its first line is the text's white.
        bool white = false;
        for (int y = 470; y < 510; ++y)
            for (int x = 50; x < 400; ++x)
                white = white || shown.shot.rgb(x, y) == 0xFFFFFF;
        EXPECT_TRUE(white);
        EXPECT_EQ(line.shot.bgra, shown.shot.bgra);
        if (*c.quoted == '\0') {
            EXPECT_TRUE(line.warnings.empty());
        } else {
            ASSERT_EQ(line.warnings.size(), 1u);
            EXPECT_EQ(line.warnings[0].rfind(std::string("_START.S:2: ") + c.quoted + " do", 0), 0u)
                << line.warnings[0];
        }
    }
}

}  // namespace
}  // namespace vesk
