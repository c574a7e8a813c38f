// The page check against the engine: games built by the game maker and played headless, each
// page's last frame read. A page is warned of exactly when its text draws below the window.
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

// An 800 x 600 game whose window pictures end where their text areas leave room for no more
// lines: the normal window (3 lines of 28 characters) low on the screen, and the two
// windows of @CHG_TW below.
const char* const kConfig =
    "game_title = \"Pages\"\nwindow_title = \"Pages\"\nscreen_size_selector = 1\n"
    "message_glyph_size = 24\nclick_wait_mode = 2\nderive_line_counts = 1\n"
    "default_window_opacity = 255\n"
    "window0_x = 20\nwindow0_y = 420\nwindow0_width = 760\nwindow0_height = 170\n"
    "window0_char_width = 24\nwindow0_line_height = 32\nwindow0_text_x = 30\n"
    "window0_text_y = 54\nwindow0_text_width = 700\nwindow0_text_height = 126\n";
const char* const kLetter = "@CHG_TW LETTER,100,40,20,20,600,260,0,0,560,250\n";  // 7 lines
const char* const kNote = "@CHG_TW NOTE,100,300,20,10,600,60,0,0,560,50\n";       // 1 line

// A window picture on the screen: its columns and the first row below it.
struct Window {
    int left, right, bottom;
};
constexpr Window kNormal{20, 780, 590}, kLetterWindow{100, 740, 310}, kNoteWindow{100, 740, 360};

// Some pixel of the rectangle is the white of the text.
bool text_in(const test::Picture& shot, int left, int top, int right, int bottom) {
    for (int y = top; y < bottom && y < shot.height; ++y)
        for (int x = left; x < right; ++x)
            if (shot.rgb(x, y) == 0xFFFFFF) return true;
    return false;
}

TEST(PageCheckReplay, WarningsStandWhereTextRunsBelowTheWindow) {
    const auto sjis = [](const std::string& utf8) { return utf8_to_cp932(utf8).value(); };
    const std::string ten = sjis("あいうえおかきくけこ\n");
    const std::string long_line = sjis(
        "あいうえおかきくけこあいうえおかきくけこ"
        "あいうえおかきくけこあいうえおかきくけこあいうえ\n");
    const auto times = [](int n, const std::string& line) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += line;
        return out;
    };
    const struct {
        const char* what;
        std::string story;  // after the background
        Window window;
        int warned_line;  // 0: no warning
    } cases[] = {
        {"six lines of a tall window", kLetter + times(6, ten), kLetterWindow, 0},
        {"eight lines of a tall window", kLetter + times(8, ten), kLetterWindow, 10},
        {"two lines of a short window", kNote + times(2, ten), kNoteWindow, 4},
        {"three lines of a short window", kNote + times(3, ten), kNoteWindow, 4},
        {"three lines of the window", times(3, ten), kNormal, 0},
        {"three lines, a layout command, two more", times(3, ten) + "@TW_MODE 0\n" + times(2, ten),
         kNormal, 6},
        {"lines longer than the window's", times(3, long_line), kNormal, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        std::filesystem::create_directories(dir.file("src/scripts"));
        std::filesystem::create_directories(dir.file("src/pictures"));
        dir.write("src/config.txt", std::string(kConfig));
        dir.write("src/scripts/_DEF.S", std::string("; no macros\n"));
        dir.write("src/scripts/_start.S", "@BG BG1\n" + c.story + "\n@SLEEP 9000\n");
        test::solid_png(dir, "BG1", 800, 600, 0x008000);
        test::solid_png(dir, "sys_tw", 760, 170, 0x282878);
        test::solid_png(dir, "LETTER", 640, 270, 0xC8B478);
        test::solid_png(dir, "NOTE", 640, 60, 0xC83C3C);
        std::vector<std::string> errors, warnings, pages;
        ASSERT_TRUE(make_game_folder(dir.file("src"), dir.file("game"), errors, &warnings));
        for (const std::string& w : warnings)
            if (w.find("the page from line") != std::string::npos) pages.push_back(w);

        ASSERT_EQ(test::replay("--frames 301 --shot 300:" + test::quoted(dir.file("shot.png")) +
                               " " + test::quoted(dir.file("game"))),
                  0);
        const test::Picture shot = test::load_picture(dir.file("shot.png"));
        const Window& w = c.window;
        EXPECT_TRUE(text_in(shot, w.left, 0, w.right, w.bottom));
        EXPECT_EQ(text_in(shot, w.left, w.bottom, w.right, w.bottom + 40), c.warned_line != 0);
        if (c.warned_line == 0) {
            EXPECT_EQ(pages, std::vector<std::string>{});
        } else {
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pages[0].rfind("_START.S:" + std::to_string(c.warned_line) + ":", 0), 0u)
                << pages[0];
        }
    }
}

}  // namespace
}  // namespace vesk
