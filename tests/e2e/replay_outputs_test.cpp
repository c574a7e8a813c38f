// vesk-replay's outputs are whole or not there: a write that fails (a full disk, here a
// file-size limit) leaves the last run's file as it was, and the message names the file and
// the system's reason.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"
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

}  // namespace
}  // namespace vesk
