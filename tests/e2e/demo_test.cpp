#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "test_support.h"

namespace vesk {
namespace {

// The demo game that `make play` starts builds from the committed sources, opens on its
// title with music, and a click on the first title item starts the story.
TEST(DemoGame, BuildsAndStartsTheStoryFromItsTitle) {
    test::TempDir dir;
    // A copy, since building writes compiled scripts beside their sources.
    std::filesystem::copy(test::source_dir() + "/demo", dir.file("demo"),
                          std::filesystem::copy_options::recursive);
    ASSERT_EQ(
        test::run_tool("vesk-mkgame", "'" + dir.file("demo") + "' '" + dir.file("game") + "'"), 0);
    // The first title item, then Enter keeps the default name.
    dir.write("input.txt", "120 click 940 346\n200 key 0x1C\n");
    ASSERT_EQ(
        test::run_tool("vesk-replay", "--frames 400 --input '" + dir.file("input.txt") +
                                          "' --shot 399:'" + dir.file("shot.png") + "' --vars '" +
                                          dir.file("vars.txt") + "' '" + dir.file("game") + "'"),
        0);
    std::string vars;
    ASSERT_TRUE(read_whole_file(dir.file("vars.txt"), vars));
    // The story runs in the adventure mode with saving on and the morning music (BGM 2).
    EXPECT_NE(vars.find("game_mode=1\n"), std::string::npos) << vars;
    EXPECT_NE(vars.find("S1=1\n"), std::string::npos) << vars;
    EXPECT_NE(vars.find("S808=2\n"), std::string::npos) << vars;
    EXPECT_TRUE(file_exists(dir.file("shot.png")));
}

}  // namespace
}  // namespace vesk
