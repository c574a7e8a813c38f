#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "shell/game_fixture.h"
#include "test_support.h"

namespace vesk {
namespace {

using test::TempDir;

int replay(const std::string& arguments) {
    return test::run_tool("vesk-replay", arguments);
}

std::string read_text(const std::string& path) {
    std::string text;
    EXPECT_TRUE(read_whole_file(path, text)) << path;
    return text;
}

TEST(Replay, RunsASmallGameAndDumpsItsVariables) {
    TempDir dir;
    const std::string game = test::make_small_game(
        dir, {{"_start", "!V12=5\n!F3=1\n!E10=1\n!D0=7\n!G58=90\n@SLEEP 100\n!V13=V12+1\n"}});
    dir.write("input.txt", std::string("# clicks go nowhere yet\n2 click 10 20\n3 key 0x1C\n"));

    // Three frames: the wait has not ended yet.
    ASSERT_EQ(replay("--frames 3 --vars '" + dir.file("early.txt") + "' '" + game + "'"), 0);
    const std::string early = read_text(dir.file("early.txt"));
    EXPECT_NE(early.find("V12=5\n"), std::string::npos) << early;
    EXPECT_EQ(early.find("V13="), std::string::npos) << early;
    EXPECT_NE(early.find("game_mode=1\nwait_state=0\n"), std::string::npos) << early;

    ASSERT_EQ(
        replay("--frames 20 --seed 7 --input '" + dir.file("input.txt") + "' --shot 4:'" +
               dir.file("shot.png") + "' --vars '" + dir.file("late.txt") + "' '" + game + "'"),
        0);
    const std::string late = read_text(dir.file("late.txt"));
    for (const char* line : {"V12=5\n", "V13=6\n", "F3=1\n", "E10=1\n", "D0=7\n", "G58=90\n"})
        EXPECT_NE(late.find(line), std::string::npos) << line << late;
    // Past its last line the story stops.
    EXPECT_NE(late.find("game_mode=0\nwait_state=0\n"), std::string::npos) << late;
    std::string png;
    ASSERT_TRUE(read_whole_file(dir.file("shot.png"), png));
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST(Replay, RefusesBadCommandLinesAndUnreachedShots) {
    TempDir dir;
    const std::string game = test::make_small_game(dir, {{"_start", "@SLEEP 1000\n"}});
    dir.write("bad.txt", std::string("5 jump 1 2\n"));
    EXPECT_EQ(replay("--frames"), 2);
    EXPECT_EQ(replay("--bogus '" + game + "'"), 2);
    EXPECT_EQ(replay("--input '" + dir.file("bad.txt") + "' '" + game + "'"), 2);
    EXPECT_EQ(replay("--frames 2 --shot 9:'" + dir.file("never.png") + "' '" + game + "'"), 1);
    // A folder that is no game ends silently, as the engine does.
    EXPECT_EQ(replay("--frames 2 '" + dir.path() + "'"), 0);
}

}  // namespace
}  // namespace vesk
