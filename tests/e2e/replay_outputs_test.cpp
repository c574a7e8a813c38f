// vesk-replay's outputs are whole or not there: a write that fails (a full disk, here a
// file-size limit) leaves the last run's file as it was, and the message names the file and
// the system's reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/e2e_support.h"
#include "ogg_fixture.h"
#include "platform/files.h"
#include "shell/game_fixture.h"
#include "test_support.h"

namespace vesk {
namespace {

using test::quoted;
using test::read_text;
using test::replay;

TEST(ReplayOutputs, FilesThatCannotBeWrittenKeepTheLastOnes) {
    constexpr uint64_t kLimit = 500;  // above the messages, below each output
    test::TempDir dir;
    std::string script;
    for (int i = 0; i < 300; ++i)
        script += "!V" + std::to_string(i) + "=1\n";
    script += "text\n";
    const std::string game = test::make_small_game(dir, {{"_start", script}});
    dir.write("input.txt", "100 shot " + dir.file("line-shot.png") + "\n");
    const struct {
        std::string arguments;
        const char* file;
    } outputs[] = {
        {"--shot 100:" + quoted(dir.file("shot.png")), "shot.png"},
        {"--input " + quoted(dir.file("input.txt")), "line-shot.png"},
        {"--vars " + quoted(dir.file("vars.txt")), "vars.txt"},
        // Its header fits: the sound after it does not.
        {"--wav " + quoted(dir.file("run.wav")), "run.wav"},
        {"--frame-times " + quoted(dir.file("times.txt")), "times.txt"},
    };
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.arguments);
        const std::string path = dir.file(o.file);
        const std::string run = "--frames 200 " + o.arguments + " " + quoted(game);
        ASSERT_EQ(replay(run), 0);
        const std::string last = read_text(path);
        ASSERT_GT(last.size(), kLimit);
        {
            test::FileSizeLimit full_disk(kLimit);
            EXPECT_EQ(replay(run + " 2>" + quoted(dir.file("errors.txt"))), 1);
        }
        EXPECT_TRUE(read_text(path) == last);
        const std::string errors = read_text(dir.file("errors.txt"));
        EXPECT_NE(errors.find("vesk-replay: cannot write " + path + ": File too large\n"),
                  std::string::npos)
            << errors;
        for (const std::string& name : list_folder(dir.path()))
            EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }
}

// A game that plays a tone for a second, then is silent: no text, so no line is read and
// each run dumps the same variables.
std::string make_tone_game(const test::TempDir& dir) {
    std::filesystem::create_directories(dir.file("src/music"));
    dir.write("src/music/1.ogg", test::tone_ogg(2000));
    return test::make_small_game(dir,
                                 {{"_start", "@MUSIC 1\n@SLEEP 1000\n@MUSIC 0\n@SLEEP 30000\n"}},
                                 std::string(test::kSmallGameConfig) +
                                     "default_master_volume = 255\ndefault_music_volume = 255\n");
}

const char* const kOutputs[] = {"--vars ", "--wav ", "--shot 100:"};

// An output named by a descriptor path goes through the shell's redirect, as the program's
// own output does: the redirect's file holds what a run into a file writes. Before, the run
// failed with "No such file or directory", or as root left the redirect empty and replaced
// /dev/stdout with a file.
TEST(ReplayOutputs, DescriptorPathsAreWrittenThroughTheRedirect) {
    test::TempDir dir;
    const std::string game = make_tone_game(dir);
    const std::string redirect = dir.file("redirect");
    for (const char* option : kOutputs) {
        const std::string run = "--frames 150 " + std::string(option);
        ASSERT_EQ(replay(run + quoted(dir.file("file")) + " " + quoted(game)), 0);
        const std::string written = read_text(dir.file("file"));
        for (const char* path : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
            SCOPED_TRACE(std::string(option) + path);
            EXPECT_EQ(replay(run + path + " " + quoted(game) + " >" + quoted(redirect)), 0);
            EXPECT_TRUE(read_text(redirect) == written);
        }
    }
    EXPECT_TRUE(std::filesystem::is_symlink("/dev/stdout"));
}

// --wav into a pipe is one WAV of unknown length: one header whose sizes say so, as readers
// of piped WAV take it, then the sound, and nothing after it. Before, the header said no
// sound and a second header followed the sound.
TEST(ReplayOutputs, WavIntoAPipeIsOneStreamedWav) {
    test::TempDir dir;
    const std::string game = make_tone_game(dir);
    const std::string run = "--frames 150 --wav ";
    ASSERT_EQ(replay(run + quoted(dir.file("file.wav")) + " " + quoted(game)), 0);
    const std::string written = read_text(dir.file("file.wav"));
    ASSERT_GT(written.size(), 44u + 44100 * 4);
    const std::string replay_tool = "'" + std::string(VESK_BINARY_DIR) + "/vesk-replay' ";
    const std::string piped = quoted(dir.file("piped.wav"));
    const std::string status = quoted(dir.file("status"));
    const std::string fifo = quoted(dir.file("fifo"));
    const struct {
        const char* what;
        std::string command;
    } pipes[] = {
        {"stdout into a pipe", "{ " + replay_tool + run + "/dev/stdout " + quoted(game) +
                                   "; echo $? >" + status + "; } | cat >" + piped},
        {"a named pipe", "mkfifo " + fifo + " && { cat " + fifo + " >" + piped + " & " +
                             replay_tool + run + fifo + " " + quoted(game) + "; echo $? >" +
                             status + "; wait; }"},
    };
    const auto u32_at = [](const std::string& b, size_t at) {
        return uint32_t{static_cast<uint8_t>(b[at])} |
               uint32_t{static_cast<uint8_t>(b[at + 1])} << 8 |
               uint32_t{static_cast<uint8_t>(b[at + 2])} << 16 |
               uint32_t{static_cast<uint8_t>(b[at + 3])} << 24;
    };
    for (const auto& p : pipes) {
        SCOPED_TRACE(p.what);
        ASSERT_EQ(std::system(p.command.c_str()), 0);
        EXPECT_EQ(read_text(dir.file("status")), "0\n");
        const std::string wav = read_text(dir.file("piped.wav"));
        ASSERT_EQ(wav.size(), written.size());
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(u32_at(wav, 4), 0xFFFFFFFFu);
        EXPECT_EQ(wav.substr(8, 32), written.substr(8, 32));  // the format
        EXPECT_EQ(wav.substr(36, 4), "data");
        EXPECT_EQ(u32_at(wav, 40), 0xFFFFFFFFu);
        EXPECT_TRUE(wav.substr(44) == written.substr(44));
    }
}

// A new output gets 0666 less the umask, as `touch` makes it; one replaced keeps its mode.
// Before, every output became 0644.
TEST(ReplayOutputs, OutputsFollowTheUmaskAndKeepTheirMode) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    const std::string game = make_tone_game(dir);
    const auto mode_of = [](const std::string& path) {
        return static_cast<unsigned>(fs::status(path).permissions());
    };
    for (const char* option : kOutputs) {
        SCOPED_TRACE(option);
        const std::string path = dir.file("out");
        const std::string run =
            "--frames 150 " + std::string(option) + quoted(path) + " " + quoted(game);
        fs::remove(path);
        {
            test::Umask mask(027);
            ASSERT_EQ(replay(run), 0);
        }
        EXPECT_EQ(mode_of(path), 0640u);
        fs::permissions(path, fs::perms(0600));
        ASSERT_EQ(replay(run), 0);
        EXPECT_EQ(mode_of(path), 0600u);
    }
}

}  // namespace
}  // namespace vesk
