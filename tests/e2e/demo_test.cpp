// The demo game that `make play` starts, built from its committed sources and played headless
// from tests/e2e/demo_walkthrough.txt: the screens it reaches, its variables and its sound.
// After a change to the demo, move the frames below with the walkthrough and rewrite the
// stored pictures with VESK_UPDATE_FIXTURES=1 (then look at them).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "platform/files.h"
#include "test_support.h"

namespace vesk {
namespace {

using test::ShotRegion;

const std::string kWalkthrough = test::source_dir() + "/tests/e2e/demo_walkthrough.txt";

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

std::string read_text(const std::string& path) {
    std::string text;
    EXPECT_TRUE(read_whole_file(path, text)) << path;
    return text;
}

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

    // Plays the walkthrough up to `frames` with its own save folder and registry.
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

struct Moment {
    int frame;
    const char* name;  // the stored picture
    ShotRegion region;
};

// Where the walkthrough shows each screen; whole frames are stored at a quarter.
constexpr ShotRegion kQuarter{0, 0, 0, 0, 4};
const Moment kMoments[] = {
    {300, "demo_title", kQuarter},
    {630, "demo_name_entry", {380, 250, 520, 220, 2}},
    {850, "demo_message_window", {60, 456, 1160, 244, 2}},
    {1005, "demo_dictionary", kQuarter},
    {2350, "demo_choice", {360, 170, 560, 140, 2}},
    // The slot just saved, with its thumbnail and caption.
    {2490, "demo_save_slot", {100, 130, 520, 120, 1}},
    {2750, "demo_course_select", kQuarter},
    {2880, "demo_map", kQuarter},
    {3650, "demo_staff_roll", kQuarter},
    // Back at the title after the roll.
    {4500, "demo_title", kQuarter},
};
constexpr int kWalkthroughFrames = 4600;

TEST_F(DemoGame, WalkthroughReachesEveryScreen) {
    std::string shots;
    for (const Moment& m : kMoments)
        shots += " --shot " + std::to_string(m.frame) + ":" +
                 quoted(file("walk/" + std::to_string(m.frame) + ".png"));
    ASSERT_EQ(play(kWalkthrough, kWalkthroughFrames, "walk",
                   shots + " --wav " + quoted(file("walk/sound.wav"))),
              0);
    for (const Moment& m : kMoments) {
        SCOPED_TRACE(m.frame);
        test::expect_shot(file("walk/" + std::to_string(m.frame) + ".png"), m.name, m.region);
    }

    // The answers taken, the scenes seen for the gallery, the game cleared, the title again.
    const std::string vars = read_text(file("walk/vars.txt"));
    for (const char* line : {"V10=1\n", "V201=1\n", "V204=1\n", "E10=1\n", "E11=1\n", "E12=1\n",
                             "E999=1\n", "game_mode=3\n"})
        EXPECT_NE(vars.find(line), std::string::npos) << line << vars;
    // The name entered is kept for the next start ("ソラ").
    EXPECT_NE(read_text(file("walk/registry.ini")).find("NAME1=\x83\x5c\x83\x89\n"),
              std::string::npos);

    test::Wav wav;
    ASSERT_TRUE(test::read_wav(file("walk/sound.wav"), wav));
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.channels, 2);
    // Every counted frame's 16 ms, and the frames of blocking animations (the scroll, moves)
    // and the pauses of sound fades and the movie, which run on the clock in between.
    EXPECT_GE(wav.seconds(), kWalkthroughFrames * 0.016);
    EXPECT_LT(wav.seconds(), kWalkthroughFrames * 0.016 + 10);
    // Music from the title's first frames, then music and voices through each scene.
    const double scenes[][2] = {{0.1, 6}, {12, 16}, {20, 36}, {44, 50}, {52, 58}};
    for (const auto& s : scenes)
        EXPECT_GT(wav.rms(s[0], s[1]), 300) << s[0] << " s to " << s[1] << " s";
}

// A game saved in scene 2 and loaded from the title's load screen by the next start comes
// back as it was saved: the same picture, variables and music.
TEST_F(DemoGame, SavedGameLoadsBackAsItWasSaved) {
    // The walkthrough up to the click that leaves the save screen, and just after it.
    constexpr int kSavedFrame = 2530;
    std::string walk = read_text(kWalkthrough), first_part;
    for (size_t at = 0; at < walk.size();) {
        const size_t end = walk.find('\n', at);
        const std::string line = walk.substr(at, end - at + 1);
        at = end == std::string::npos ? walk.size() : end + 1;
        if (line[0] == '#' || std::stoi(line) <= kSavedFrame) first_part += line;
    }
    std::filesystem::create_directories(file("save"));
    dir_->write("save/input.txt", first_part);
    ASSERT_EQ(play(file("save/input.txt"), kSavedFrame + 1, "save",
                   " --shot " + std::to_string(kSavedFrame) + ":" + quoted(file("save/shot.png"))),
              0);
    // The quick buttons and the click-wait mark move on their own: the scene above them.
    const ShotRegion scene{0, 0, 1280, 620, 4};
    test::expect_shot(file("save/shot.png"), "demo_saved_scene", scene);

    // The next start, with the same saves and settings: Continue, slot 1, yes.
    std::filesystem::create_directories(file("load"));
    std::filesystem::copy(file("save/saves"), file("load/saves"));
    std::filesystem::copy_file(file("save/registry.ini"), file("load/registry.ini"));
    dir_->write("load/input.txt",
                std::string("400 click 940 410\n480 click 360 190\n520 click 510 431\n"));
    ASSERT_EQ(play(file("load/input.txt"), 621, "load",
                   " --shot 620:" + quoted(file("load/shot.png")) + " --wav " +
                       quoted(file("load/sound.wav"))),
              0);
    test::expect_shot(file("load/shot.png"), "demo_saved_scene", scene);
    const std::string saved = read_text(file("save/vars.txt"));
    EXPECT_EQ(read_text(file("load/vars.txt")), saved);
    EXPECT_NE(saved.find("S808=3\n"), std::string::npos) << "scene 2's music";
    test::Wav wav;
    ASSERT_TRUE(test::read_wav(file("load/sound.wav"), wav));
    EXPECT_GT(wav.rms(9, 10), 300) << "the music after the load";
}

}  // namespace
}  // namespace vesk
