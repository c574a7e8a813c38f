#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "test_support.h"

namespace vesk {
namespace {

// The demo game that `make play` starts must build and run its opening loop.
TEST(DemoGame, BuildsAndPlaysItsOpening) {
    test::TempDir dir;
    // A copy, since building writes compiled scripts beside their sources.
    std::filesystem::copy(test::source_dir() + "/demo", dir.file("demo"),
                          std::filesystem::copy_options::recursive);
    ASSERT_EQ(
        test::run_tool("vesk-mkgame", "'" + dir.file("demo") + "' '" + dir.file("game") + "'"), 0);
    // Long enough for one pass of the loop and the start of the next.
    ASSERT_EQ(test::run_tool("vesk-replay", "--frames 520 --shot 519:'" + dir.file("shot.png") +
                                                "' --vars '" + dir.file("vars.txt") + "' '" +
                                                dir.file("game") + "'"),
              0);
    std::string vars;
    ASSERT_TRUE(read_whole_file(dir.file("vars.txt"), vars));
    EXPECT_NE(vars.find("game_mode=1\n"), std::string::npos) << vars;
    EXPECT_TRUE(file_exists(dir.file("shot.png")));
}

}  // namespace
}  // namespace vesk
