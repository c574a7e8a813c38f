// The demo game that `make play` starts, built from its committed sources and played headless
// from demo/walkthrough.txt: the screens it reaches, its variables and its sound. The shots
// follow the walkthrough's notes; after a change to the demo, rewrite the stored pictures
// with VESK_UPDATE_FIXTURES=1 (and look at them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "platform/files.h"
#include "test_support.h"
#include "tools/name_check.h"

namespace vesk {
namespace {

using test::quoted;
using test::read_text;
using test::ShotRegion;

// The demo's files as the repository holds them (git's list when there is one), so that a
// generated file left uncommitted is missed here as on a fresh checkout.
std::vector<std::string> demo_files() {
    std::vector<std::string> files;
    const std::string command =
        "git -C " + quoted(test::source_dir()) + " ls-files demo 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::string name(line);
            if (!name.empty() && name.back() == '\n') name.pop_back();
            files.push_back(name);
        }
        pclose(pipe);
    }
    if (files.empty()) {
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(test::source_dir() + "/demo"))
            if (entry.is_regular_file())
                files.push_back(
                    std::filesystem::relative(entry.path(), test::source_dir()).string());
    }
    return files;
}

class DemoGame : public testing::Test {
  protected:
    // One build of the game for the tests of this binary.
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        for (const std::string& name : demo_files()) {
            const std::filesystem::path to = dir_->file(name);
            std::filesystem::create_directories(to.parent_path());
            std::filesystem::copy_file(test::source_dir() + "/" + name, to);
        }
        build_status_ = test::run_tool(
            "vesk-mkgame", quoted(dir_->file("demo")) + " " + quoted(dir_->file("game")));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override { ASSERT_EQ(build_status_, 0) << "vesk-mkgame demo GAME failed"; }

    static std::string game() { return dir_->file("game"); }
    static std::string file(const std::string& name) { return dir_->file(name); }

    // Plays the game from the input file for `frames` frames, with a save folder, registry
    // and variable dump of the run's own in the folder `run`.
    static int play(const std::string& input, int frames, const std::string& run,
                    const std::string& extra) {
        std::filesystem::create_directories(file(run));
        return test::replay("--frames " + std::to_string(frames) + " --input " + quoted(input) +
                            " --saves " + quoted(file(run + "/saves")) + " --registry " +
                            quoted(file(run + "/registry.ini")) + " --vars " +
                            quoted(file(run + "/vars.txt")) + extra + " " + quoted(game()));
    }

    static test::TempDir* dir_;
    static int build_status_;
};

test::TempDir* DemoGame::dir_ = nullptr;
int DemoGame::build_status_ = -1;

TEST_F(DemoGame, BuildsFromItsCommittedSources) {
    for (const char* name :
         {"_CONFIG.VSK", "vk_scr.vsk", "vk_gra.vsk", "vk_jpg.vsk", "vk_ogm.vsk", "vk_anim.vsk"})
        EXPECT_TRUE(file_exists(game() + "/" + name)) << name;
}

// Every picture, sound, movie, script and label the demo's scripts name is in the game.
TEST_F(DemoGame, ScriptsNameNothingTheGameLacks) {
    const std::vector<std::string> missing = check_script_names(game(), true);
    EXPECT_TRUE(missing.empty()) << missing.front();
}

struct Moment {
    int frame;
    std::string name;  // the stored picture
};

// The walkthrough's notes "shot N: what it shows" (or "shot N / M: ..."), named demo_ and
// the words (demo_font_chooser); a name met again takes _2, _3 ...
std::vector<Moment> walkthrough_moments(const std::string& text) {
    std::vector<Moment> moments;
    std::map<std::string, int> seen;
    for (size_t at = text.find("shot "); at != std::string::npos; at = text.find("shot ", at)) {
        at += 5;
        std::vector<int> frames;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            frames.push_back(std::atoi(text.c_str() + at));
            while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
                ++at;
            if (text.compare(at, 3, " / ") == 0) at += 3;
        }
        if (frames.empty() || text.compare(at, 2, ": ") != 0) continue;
        std::string words;
        for (at += 2; at < text.size() && text[at] != '\n'; ++at) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
            if (std::isalnum(static_cast<unsigned char>(c)))
                words += c;
            else if (!words.empty() && words.back() != '_')
                words += '_';
        }
        while (!words.empty() && words.back() == '_')
            words.pop_back();
        for (int frame : frames) {
            const int n = ++seen[words];
            moments.push_back({frame, "demo_" + words + (n > 1 ? "_" + std::to_string(n) : "")});
        }
    }
    return moments;
}

// Whole frames are stored at a quarter of their size; panels in the middle, the font list
// and the ruby line (fine print) are cut out.
ShotRegion region_of(const std::string& name) {
    static const std::map<std::string, ShotRegion> kCuts = {
        {"demo_name_entry", {380, 250, 520, 220, 2}},
        {"demo_confirm_panel", {380, 250, 520, 220, 2}},
        {"demo_exit_panel", {380, 250, 520, 220, 2}},
        {"demo_font_chooser", {520, 290, 240, 140, 1}},
        {"demo_ruby", {270, 525, 620, 60, 1}},
    };
    const auto found = kCuts.find(name);
    return found != kCuts.end() ? found->second : ShotRegion{0, 0, 0, 0, 4};
}

const std::string kWalkthrough = test::source_dir() + "/demo/walkthrough.txt";
// Nearly every screen has blended parts (the message window, fades): within 1 a channel.
constexpr int kBlended = 1;

TEST_F(DemoGame, WalkthroughReachesEveryScreen) {
    const std::string walk = read_text(kWalkthrough);
    // Its length, from the command line its heading gives.
    const size_t given = walk.find("--frames ");
    ASSERT_NE(given, std::string::npos);
    const int frames = std::atoi(walk.c_str() + given + 9);
    const std::vector<Moment> moments = walkthrough_moments(walk);
    ASSERT_GE(moments.size(), 30u);
    std::string shots;
    for (const Moment& m : moments)
        shots +=
            " --shot " + std::to_string(m.frame) + ":" + quoted(file("walk/" + m.name + ".png"));
    ASSERT_EQ(
        play(kWalkthrough, frames, "walk", shots + " --wav " + quoted(file("walk/sound.wav"))), 0);
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.frame);
        test::expect_shot(file("walk/" + m.name + ".png"), m.name, region_of(m.name), kBlended);
    }

    // The scenes seen for the gallery, the game cleared; at the end a game loaded from
    // slot 1 stands at scene 2's choice.
    const std::string vars = read_text(file("walk/vars.txt"));
    for (const char* line : {"E10=1\n", "E11=1\n", "E12=1\n", "E999=1\n", "game_mode=2\n"})
        EXPECT_NE(vars.find(line), std::string::npos) << line << vars;
    // The name entered is kept for the next start ("湊人").
    EXPECT_NE(read_text(file("walk/registry.ini")).find("NAME1=\x96\xa9\x90\x6c\n"),
              std::string::npos);

    test::Wav wav;
    ASSERT_TRUE(test::read_wav(file("walk/sound.wav"), wav));
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.channels, 2);
    // Every counted frame's 16 ms, and the frames of blocking animations (the scroll, moves)
    // and the pauses of sound fades and the movie, which run on the clock in between.
    EXPECT_GE(wav.seconds(), frames * 0.016);
    EXPECT_LT(wav.seconds(), frames * 0.016 + 20);
    // The title's music from its first frames; from the first scene on (the gallery and the
    // name entry before it have quiet moments) music or voices in every second.
    EXPECT_GT(wav.rms(0.1, 1.9), 300);
    // The title's music again after the gallery, which stopped it (frames 380-570: the title,
    // its settings screen, the title again).
    for (double from = 6.5; from < 9; from += 0.5)
        EXPECT_GT(wav.rms(from, from + 0.5), 100) << from << " s";
    for (double from = 11; from + 1 < wav.seconds(); from += 1)
        EXPECT_GT(wav.rms(from, from + 1), 100) << from << " s";
}

// A game saved in scene 1 and loaded from the title's load screen by the next start comes
// back as it was saved: the same picture, variables and music.
TEST_F(DemoGame, SavedGameLoadsBackAsItWasSaved) {
    // The walkthrough up to the click that leaves the save screen (its first event after the
    // shot of the slot just saved), and 40 frames on.
    const std::string walk = read_text(kWalkthrough);
    int saved_shot = -1;
    for (const Moment& m : walkthrough_moments(walk))
        if (m.name == "demo_save_2") saved_shot = m.frame;
    ASSERT_NE(saved_shot, -1);
    std::vector<std::string> lines;
    for (size_t at = 0; at < walk.size();) {
        const size_t end = std::min(walk.find('\n', at), walk.size());
        if (std::isdigit(static_cast<unsigned char>(walk[at])))
            lines.push_back(walk.substr(at, end - at) + "\n");
        at = end + 1;
    }
    int saved_frame = -1;
    std::string first_part;
    for (const std::string& line : lines) {
        const int frame = std::stoi(line);
        if (saved_frame != -1 && frame > saved_frame) break;
        if (saved_frame == -1 && frame > saved_shot) saved_frame = frame + 40;
        first_part += line;
    }
    ASSERT_NE(saved_frame, -1);
    std::filesystem::create_directories(file("save"));
    dir_->write("save/input.txt", first_part);
    ASSERT_EQ(play(file("save/input.txt"), saved_frame + 1, "save",
                   " --shot " + std::to_string(saved_frame) + ":" + quoted(file("save/shot.png"))),
              0);
    // The quick buttons and the click-wait mark move on their own: the scene above them.
    const ShotRegion scene{0, 0, 1280, 620, 4};
    test::expect_shot(file("save/shot.png"), "demo_saved_scene", scene, kBlended);

    // The next start, with the same saves and settings: Continue, slot 1, yes; the loaded
    // game's first wait is pictured. Then the wheel turned away opens the history rewind on
    // the page before, and turned back the present, which waits again.
    std::filesystem::create_directories(file("load"));
    std::filesystem::copy(file("save/saves"), file("load/saves"));
    std::filesystem::copy_file(file("save/registry.ini"), file("load/registry.ini"));
    dir_->write("load/input.txt",
                "100 click 940 410\n160 click 360 190\n220 click 510 432\n0 until-click\n0 shot " +
                    file("load/shot.png") + "\n60 wheel 1\n100 shot " + file("load/rewind.png") +
                    "\n140 wheel -1\n0 until-click\n0 shot " + file("load/back.png") + "\n");
    ASSERT_EQ(play(file("load/input.txt"), 481, "load", " --wav " + quoted(file("load/sound.wav"))),
              0);
    test::expect_shot(file("load/shot.png"), "demo_saved_scene", scene, kBlended);
    test::expect_shot(file("load/rewind.png"), "demo_wheel_rewind", scene, kBlended);
    test::expect_shot(file("load/back.png"), "demo_saved_scene", scene, kBlended);
    const std::string saved = read_text(file("save/vars.txt"));
    EXPECT_EQ(read_text(file("load/vars.txt")), saved);
    EXPECT_NE(saved.find("S808=2\n"), std::string::npos) << "scene 1's music";
    test::Wav wav;
    ASSERT_TRUE(test::read_wav(file("load/sound.wav"), wav));
    EXPECT_GT(wav.rms(4.5, 5), 300) << "the music after the load";
}

// Auto saves at ten choices and more leave the player's quick save alone: each kind keeps its
// ten newest in the ten slots of its own page (pages 9 and 10: slots 81-90 and 91-100), and
// quick load brings back the page that was quick-saved.
TEST_F(DemoGame, QuickSaveOutlastsTenAutoSaves) {
    // A new game (the name 湊人, in UTF-8 as the replay takes text); S quick-saves Akari's
    // second line; Ctrl held skips to scene 2's choice, which auto-saves (the dictionary
    // opens on its new word on the way, once: a right click closes it and Ctrl goes down
    // again). Then eleven times: L quick-loads and Ctrl skips to the choice again, twelve
    // auto saves in all; a last L.
    std::string input =
        "100 click 940 346\n140 text \xe6\xb9\x8a\xe4\xba\xba\n170 key 0x1C\n180 keyup 0x1C\n"
        "280 click 640 420\n330 click 640 420\n380 click 640 420\n"
        "430 key 0x1F\n440 keyup 0x1F\n480 click 640 420\n"
        "520 key 0x1D\n600 rclick 640 360\n620 keyup 0x1D\n630 key 0x1D\n";
    constexpr int kLoads = 11;
    for (int k = 0; k <= kLoads; ++k) {
        const int at = 900 + 300 * k;
        input += std::to_string(at) + " keyup 0x1D\n" + std::to_string(at + 10) + " key 0x26\n" +
                 std::to_string(at + 20) + " keyup 0x26\n";
        if (k < kLoads) input += std::to_string(at + 60) + " key 0x1D\n";
    }
    const int last = 900 + 300 * kLoads + 90;
    std::filesystem::create_directories(file("quick"));
    dir_->write("quick/input.txt", input);
    ASSERT_EQ(play(file("quick/input.txt"), last + 1, "quick",
                   " --shot 425:" + quoted(file("quick/saved.png")) + " --shot " +
                       std::to_string(last) + ":" + quoted(file("quick/loaded.png"))),
              0);

    for (int slot = 81; slot <= 92; ++slot)
        EXPECT_EQ(file_exists(file("quick/saves/save" + std::to_string(slot) + ".sav")), slot <= 91)
            << slot;
    // The scene above the quick buttons and the click-wait mark, which move on their own.
    const test::Picture saved = test::load_picture(file("quick/saved.png"));
    const test::Picture loaded = test::load_picture(file("quick/loaded.png"));
    ASSERT_EQ(saved.width, 1280);
    ASSERT_EQ(loaded.width, 1280);
    int differing = 0;
    for (int y = 0; y < 620; ++y)
        for (int x = 0; x < 1280; ++x) {
            const uint32_t a = saved.rgb(x, y);
            const uint32_t b = loaded.rgb(x, y);
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > kBlended) {
                    ++differing;
                    break;
                }
        }
    EXPECT_EQ(differing, 0) << "quick load brought back another scene";
}

// A start that finds no font writes no atlas cache, and a cache of blank cells (what such a
// start left before) is built again: the next start, with its fonts, draws the text.
TEST_F(DemoGame, TextIsDrawnAfterAStartWithoutFonts) {
    const std::string cache = game() + "/_FONTSET.VSK";
    std::filesystem::remove(cache);
    dir_->write("no-fonts.conf", std::string("<?xml version=\"1.0\"?>\n<fontconfig/>\n"));
    const struct {
        const char* what;
        void (*before)(const std::string& cache);
    } cases[] = {
        {"a start without fonts",
         [](const std::string& cache) {
             setenv("FONTCONFIG_FILE", file("no-fonts.conf").c_str(), 1);
             const int status = play(kWalkthrough, 5, "no-fonts", "");
             unsetenv("FONTCONFIG_FILE");
             ASSERT_EQ(status, 0);
             EXPECT_FALSE(std::filesystem::exists(cache));
         }},
        {"a blank cache file",
         [](const std::string& cache) {
             std::vector<uint8_t> bytes;  // as the last case's start wrote it
             ASSERT_TRUE(read_whole_file(cache, bytes));
             ASSERT_GT(bytes.size(), 128u);
             std::fill(bytes.begin() + 128, bytes.end(), 0);
             ASSERT_TRUE(write_os_file_atomic(cache, bytes.data(), bytes.size()));
         }},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.before(cache);
        const std::string folder = "fonts-" + std::to_string(++run);
        ASSERT_EQ(
            play(kWalkthrough, 741, folder, " --shot 740:" + quoted(file(folder + "/text.png"))),
            0);
        test::expect_shot(file(folder + "/text.png"), "demo_first_text",
                          region_of("demo_first_text"), kBlended);
    }
}

}  // namespace
}  // namespace vesk
