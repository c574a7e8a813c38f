#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/encoding.h"
#include "platform/files.h"
#include "shell/game_fixture.h"
#include "test_support.h"

namespace vesk {
namespace {

// VESK_TRACE=1 speaks UTF-8 on stderr: a game without its optional definitions is told so in
// words a terminal shows, never in Shift-JIS bytes.
TEST(Trace, NotesReachStderrInUtf8) {
    test::TempDir dir;
    const std::string game = test::make_small_game(dir, {{"_start", "Hello.\n"}});
    ASSERT_EQ(
        std::system(("VESK_TRACE=1 '" + std::string(VESK_BINARY_DIR) +
                     "/vesk-replay' --frames 10 '" + game + "' 2> '" + dir.file("err.txt") + "'")
                        .c_str()),
        0);
    std::string err;
    ASSERT_TRUE(read_whole_file(dir.file("err.txt"), err));
    // "スクリプト_systemがない", "スクリプト_bgsetがない"
    for (const char* note :
         {"vesk: report 1: \xe3\x82\xb9\xe3\x82\xaf\xe3\x83\xaa\xe3\x83\x97\xe3\x83\x88_system"
          "\xe3\x81\x8c\xe3\x81\xaa\xe3\x81\x84\n",
          "vesk: report 1: \xe3\x82\xb9\xe3\x82\xaf\xe3\x83\xaa\xe3\x83\x97\xe3\x83\x88_bgset"
          "\xe3\x81\x8c\xe3\x81\xaa\xe3\x81\x84\n",
          "vesk: missing: system picture WIN_PARTS\n"})
        EXPECT_NE(err.find(note), std::string::npos) << note << "\n" << err;
    // All of it is UTF-8 (that converts back): no Shift-JIS byte is left.
    EXPECT_TRUE(utf8_to_cp932(err).has_value()) << err;
}

}  // namespace
}  // namespace vesk
