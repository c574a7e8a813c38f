// The programs stopped by a signal, killed, or held to a file-size limit, run as a player or
// game maker runs them: a write under way leaves nothing behind, and the exit says what
// happened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "png_fixture.h"
#include "shell/game_fixture.h"
#include "test_support.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Every entry under `folder`, by its path inside it. The walk may meet a program still writing
// there: an entry renamed or removed under it is passed over, never an error.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        found.push_back(it->path().lexically_relative(folder).string());
    std::sort(found.begin(), found.end());
    return found;
}

// The temporaries of writes (NAME.tmp-XXXXXX) under `folder`.
std::vector<std::string> temporaries(const std::string& folder) {
    std::vector<std::string> found = entries(folder);
    std::erase_if(found, [](const std::string& p) { return p.find(".tmp-") == p.npos; });
    return found;
}

// The same, each as NAME.tmp- without its random letters.
std::vector<std::string> temporaries_of(const std::string& folder) {
    std::vector<std::string> found = temporaries(folder);
    for (std::string& p : found)
        p.erase(p.find(".tmp-") + 5);
    return found;
}

bool has_temporary_of(const std::string& folder, const std::string& target) {
    const std::vector<std::string> found = temporaries(folder);
    return std::any_of(found.begin(), found.end(),
                       [&](const std::string& p) { return p.rfind(target + ".tmp-", 0) == 0; });
}

// The file's bytes, empty when it is missing.
std::string read_output(const std::string& path) {
    std::string text;
    read_whole_file(path, text);
    return text;
}

// A game source whose pictures (noise, which packs slowly) keep vesk-mkgame writing its
// picture archive for about a second, even on a busy machine. Made once.
const std::string& slow_source() {
    static TempDir dir;
    static const std::string src = [] {
        std::mt19937 random(7);
        std::vector<uint16_t> noise(1024 * 1024 * 4);
        for (uint16_t& v : noise)
            v = static_cast<uint16_t>(random() & 0xFF);
        test::PngForm form{"noise"};
        form.samples = &noise;
        const std::vector<uint8_t> picture = test::write_png(form, 1024, 1024);
        fs::create_directories(dir.file("src/scripts"));
        fs::create_directories(dir.file("src/pictures"));
        dir.write("src/config.txt", std::string(test::kSmallGameConfig));
        dir.write("src/scripts/_DEF.S", std::string("; no macros\n"));
        dir.write("src/scripts/_start.S", std::string("@SLEEP 30000\n"));
        for (int i = 0; i < 16; ++i)
            dir.write("src/pictures/P" + std::to_string(i) + ".png", picture);
        return dir.file("src");
    }();
    return src;
}

// A run that writes for as long as it is let: vesk-replay's sound of an endless run, and
// vesk-mkgame's picture archive. `target` is the file whose temporary shows it is writing.
struct LongRun {
    std::string tool;
    std::vector<std::string> arguments;
    std::string folder;  // where the target is written
    std::string target;
};

// Both begin with a small game built from `dir`/src into `dir`/game.
LongRun long_run(const std::string& tool, const TempDir& dir) {
    const std::string game = test::make_small_game(dir, {{"_start", "@SLEEP 30000\n"}});
    if (tool == "vesk-mkgame") return {tool, {slow_source(), game}, game, "vk_gra.vsk"};
    return {tool,
            {"--frames", "1000000000", "--wav", dir.file("out/sound.wav"), game},
            dir.file("out"),
            "sound.wav"};
}

test::ToolStart with_tmpdir(const std::string& tmpdir) {
    test::ToolStart how;
    how.env = {"TMPDIR=" + tmpdir};
    return how;
}

// Starts the run and returns once it writes its target, and (with `temp_folder`) once its
// private temporary folder is there: its process id.
int start_writing(const LongRun& run, const std::string& tmpdir, bool temp_folder) {
    fs::create_directories(run.folder);
    fs::create_directories(tmpdir);
    const int pid = test::start_tool(run.tool, run.arguments, with_tmpdir(tmpdir));
    const bool writing = test::wait_while_running(pid, [&] {
        return has_temporary_of(run.folder, run.target) && (!temp_folder || !fs::is_empty(tmpdir));
    });
    EXPECT_TRUE(writing) << run.tool << " ended before it wrote " << run.target;
    return pid;
}

// Stopped mid-write, the tools remove the temporary and their private temporary folder, and
// end as the signal ends a program: before, they ended at once and left both.
TEST(StoppedTools, StopSignalsLeaveNoTemporaries) {
    const struct {
        const char* tool;
        int signal;
    } cases[] = {
        {"vesk-replay", SIGTERM}, {"vesk-replay", SIGINT}, {"vesk-replay", SIGHUP},
        {"vesk-mkgame", SIGTERM}, {"vesk-mkgame", SIGINT}, {"vesk-mkgame", SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + strsignal(c.signal));
        TempDir dir;
        const LongRun run = long_run(c.tool, dir);
        const std::string tmpdir = dir.file("tmp");
        const std::string target = run.folder + "/" + run.target;
        const std::string old = read_output(target);  // empty when there is none
        const int pid = start_writing(run, tmpdir, c.tool == std::string("vesk-replay"));
        ::kill(pid, c.signal);
        const int status = test::wait_for_tool(pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
        EXPECT_EQ(entries(tmpdir), std::vector<std::string>{});
        EXPECT_TRUE(read_output(target) == old) << "the old file stays as it was";
    }
}

// After a SIGKILL the leftovers stay until the next start: the next vesk-mkgame into the same
// game folder removes the killed build's temporary, the next start of the engine (here a
// replay) the killed run's private folder. What a running program holds stays: here this
// test's own temporary and private folder.
TEST(StoppedTools, WhatAKilledRunLeftGoesAtTheNextStart) {
    for (const char* tool : {"vesk-mkgame", "vesk-replay"}) {
        SCOPED_TRACE(tool);
        const bool replay = tool == std::string("vesk-replay");
        TempDir dir;
        const LongRun run = long_run(tool, dir);
        const std::string tmpdir = dir.file("tmp");
        const int pid = start_writing(run, tmpdir, replay);
        ::kill(pid, SIGKILL);
        test::wait_for_tool(pid);
        const std::string left_folder = replay ? entries(tmpdir).at(0) : "";
        ASSERT_TRUE(has_temporary_of(run.folder, run.target));

        // Held by this running test.
        AtomicFile held = AtomicFile::create(dir.file("game/vk_jpg.vsk"));
        ASSERT_TRUE(held.is_open());
        const char* before = std::getenv("TMPDIR");
        const std::string saved = before != nullptr ? before : "";
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
        ASSERT_FALSE(make_temp_folder().empty());
        if (before != nullptr)
            ::setenv("TMPDIR", saved.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        const std::string own_folder = fs::path(process_state.temp_os_path).filename().string();
        // Named like a private folder, but no program's: it holds no lock file.
        fs::create_directories(tmpdir + "/vesk-backup");
        ::chmod((tmpdir + "/vesk-backup").c_str(), 0700);

        const std::vector<std::string> next =
            replay ? std::vector<std::string>{"--frames", "1", dir.file("game")}
                   : std::vector<std::string>{dir.file("src"), dir.file("game")};
        const int status = test::wait_for_tool(test::start_tool(tool, next, with_tmpdir(tmpdir)));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(temporaries_of(dir.file("game")), std::vector<std::string>{"vk_jpg.vsk.tmp-"});
        std::vector<std::string> folders = entries(tmpdir);
        std::erase_if(folders, [](const std::string& p) { return p.find('/') != p.npos; });
        std::vector<std::string> kept{own_folder, "vesk-backup"};
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(folders, kept) << left_folder;
        remove_temp_folder();
    }
}

// Under a file-size limit (`ulimit -f`) a write past it fails with its message, leaves the
// old file and no temporary, and the program ends as after any failed write: before, SIGXFSZ
// ended each of them at once.
TEST(StoppedTools, AFileSizeLimitGivesTheMessage) {
    const struct {
        const char* tool;
        std::vector<std::string> arguments;  // {game}, {src} and {out} stand for folders
        int status;
        const char* said;
    } cases[] = {
        {"vesk-mkgame",
         {"{src}", "{game}"},
         1,
         "vesk-mkgame: _CONFIG.VSK: cannot write: File too large"},
        {"vesk-build", {"compile", "--all", "{src}/scripts"}, 1, "_start.CMP: File too large"},
        {"vesk-replay",
         {"--frames", "120", "--wav", "{out}/sound.wav", "{game}"},
         1,
         "sound.wav: File too large"},
        // The engine, ended by a hang-up once it has started: its system save and its font
        // cache are past the limit.
        {"vesk", {}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        TempDir dir;
        const std::string game =
            test::make_small_game(dir, {{"_start", test::lines_of(500) + "@SLEEP 30000\n"}});
        for (const char* sub : {"out", "tmp", "run"})
            fs::create_directories(dir.file(sub));
        std::vector<std::string> arguments;
        for (std::string a : c.arguments) {
            for (const auto& [mark, path] : {std::pair{"{src}", dir.file("src")},
                                             {"{game}", game},
                                             {"{out}", dir.file("out")}})
                if (const size_t at = a.find(mark); at != a.npos)
                    a.replace(at, std::string(mark).size(), path);
            arguments.push_back(a);
        }
        const std::string output = dir.file("output.txt");
        const int pid = test::start_tool(
            c.tool, arguments,
            {.env = {"TMPDIR=" + dir.file("tmp"), "XDG_RUNTIME_DIR=" + dir.file("run"),
                     "XDG_CONFIG_HOME=" + dir.file("config"), "SDL_VIDEODRIVER=dummy",
                     "SDL_AUDIODRIVER=dummy"},
             .folder = game,
             .output = output,
             .file_size_limit = 2000});
        if (c.tool == std::string("vesk")) {
            EXPECT_TRUE(
                test::wait_while_running(pid, [&] { return !fs::is_empty(dir.file("tmp")); }));
            ::kill(pid, SIGHUP);
        }
        const int status = test::wait_for_tool(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << status << "\n"
                                                                          << read_output(output);
        EXPECT_NE(read_output(output).find(c.said), std::string::npos) << read_output(output);
        EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace vesk
