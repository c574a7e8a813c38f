// The private temporary folder, where Ogg music is copied to play: a TMPDIR that cannot be
// used gives way to /tmp, and when no folder can be made at all the start-up says so once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/e2e_support.h"
#include "ogg_fixture.h"
#include "shell/game_fixture.h"
#include "test_support.h"

namespace vesk {
namespace {

using test::quoted;
using test::TempDir;

// Each run sees a /tmp of its own (a private mount namespace made by unshare), so that a case
// can make /tmp unusable and the machine's stays untouched.
TEST(TempFolder, AnUnusableTmpdirGivesWayToTmp) {
    if (std::system("unshare -rm true 2>/dev/null") != 0)
        GTEST_SKIP() << "no private mount namespace here";
    const TempDir dir(false, std::string(VESK_BINARY_DIR) + "/test-tmp");  // outside /tmp
    std::filesystem::create_directories(dir.file("src/music"));
    dir.write("src/music/1.ogg", test::tone_ogg(2000));
    const std::string game =
        test::make_small_game(dir, {{"_start", "@MUSIC 1\n@SLEEP 30000\n"}},
                              std::string(test::kSmallGameConfig) +
                                  "default_master_volume = 255\ndefault_music_volume = 255\n");
    dir.write("a-file", std::string("x"));
    std::filesystem::create_directories(dir.file("read-only"));
    const std::string missing = dir.file("missing");
    const struct {
        const char* what;
        std::string tmpdir;
        const char* setup;  // shell commands in the namespace ($R: the read-only folder)
        const char* said;   // on stderr once; empty: nothing, and the music plays
    } cases[] = {
        {"missing", missing, "", ""},
        {"a file", dir.file("a-file"), "", ""},
        {"read-only", dir.file("read-only"),
         "mount --bind \"$R\" \"$R\" && mount -o remount,bind,ro \"$R\"", ""},
        {"relative", "tmp", "", ""},
        {"missing, and /tmp read-only", missing, "mount -o remount,ro /tmp",
         "vesk: cannot make a temporary folder (TMPDIR %: No such file or directory; /tmp: "
         "Read-only file system): Ogg music stays silent, a voice of a patch archive gives way "
         "to the game's own voice of that name, if any, and movies are skipped\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string wav = dir.file("sound.wav");
        const std::string err = dir.file("err.txt");
        std::filesystem::remove(wav);
        const std::string script = std::string("mount -t tmpfs tmpfs /tmp && ") + c.setup +
                                   (*c.setup != 0 ? " && " : "") + "exec \"$0\" \"$@\"";
        const std::string command = "R=" + quoted(dir.file("read-only")) +
                                    " TMPDIR=" + quoted(c.tmpdir) + " unshare -rm sh -c " +
                                    quoted(script) + " '" + VESK_BINARY_DIR +
                                    "/vesk-replay' --frames 60 --wav " + quoted(wav) + " " +
                                    quoted(game) + " 2> " + quoted(err);
        EXPECT_EQ(std::system(command.c_str()), 0) << test::read_text(err);
        test::Wav sound;
        ASSERT_TRUE(test::read_wav(wav, sound));
        std::string said = c.said;
        if (const size_t at = said.find('%'); at != said.npos) said.replace(at, 1, c.tmpdir);
        EXPECT_EQ(test::read_text(err), said);
        if (said.empty())
            EXPECT_GT(sound.rms(0.4, 0.9), 5000) << "the music plays";
        else
            EXPECT_EQ(sound.rms(0, sound.seconds()), 0) << "the music is silent";
    }
}

}  // namespace
}  // namespace vesk
