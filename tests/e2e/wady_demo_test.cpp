// The demo game built with streamed WADY music only: the title theme is heard from the start,
// and a music room's PAUSE and PLAY stop and continue the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/kit.h"
#include "platform/sound.h"
#include "test_support.h"
#include "tools/replay.h"

namespace vesk {
namespace {

// The mixed WAV (16-bit stereo at the mix rate) as samples.
std::vector<int16_t> samples_of(const std::vector<uint8_t>& wav) {
    std::vector<int16_t> s;
    for (size_t i = 44; i + 1 < wav.size(); i += 2)
        s.push_back(static_cast<int16_t>(wav[i] | wav[i + 1] << 8));
    return s;
}

size_t at(double seconds) {
    return static_cast<size_t>(seconds * kMixRate) * 2;
}

// Root mean square from `from` to `to` seconds.
double loudness(const std::vector<int16_t>& s, double from, double to) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = at(from); i < std::min(s.size(), at(to)); ++i, ++n)
        sum += double(s[i]) * s[i];
    return n == 0 ? 0.0 : std::sqrt(sum / n);
}

TEST(WadyDemoGame, MusicStreamsFromTheTitleAndPausesInTheMusicRoom) {
    test::TempDir dir;
    std::filesystem::copy(test::source_dir() + "/demo", dir.file("demo"),
                          std::filesystem::copy_options::recursive);
    // The demo's music room offers no PAUSE, which would do nothing in its Ogg build (the two
    // builds share the definitions): this copy gains one, right of NEXT.
    std::string text;
    ASSERT_TRUE(read_whole_file(dir.file("demo/scripts/_VIEW.S"), text));
    const std::string next = "NEXT:520,560,640,610\n";
    const size_t found = text.find(next);
    ASSERT_NE(found, std::string::npos);
    text.insert(found + next.size(), "PAUSE:660,560,780,610\n");
    dir.write("demo/scripts/_VIEW.S", text);
    ASSERT_EQ(test::run_tool("vesk-mkgame", "--without music '" + dir.file("demo") + "' '" +
                                                dir.file("game") + "'"),
              0);
    ASSERT_TRUE(file_exists(dir.file("game/vk_bgm.vsk")));
    ASSERT_FALSE(file_exists(dir.file("game/vk_ogm.vsk")));

    // The gallery (its CG view stops the title music), the music room, its first piece,
    // PAUSE, PLAY.
    ReplayOptions options;
    std::string error;
    ASSERT_TRUE(
        parse_replay_script("100 click 940 474\n160 click 640 42\n220 click 540 175\n"
                            "400 click 720 585\n700 click 440 585\n",
                            options.events, error))
        << error;
    options.frames = 1000;
    options.game_dir = dir.file("game");
    options.vars_path = dir.file("vars.txt");
    dxlib_set_headless(true);
    ASSERT_TRUE(begin_sound_capture(dir.file("run.wav")));
    ASSERT_EQ(run_replay(options), 0);
    end_sound_capture();

    std::vector<uint8_t> wav;
    ASSERT_TRUE(read_whole_file(dir.file("run.wav"), wav));
    const std::vector<int16_t> s = samples_of(wav);
    ASSERT_GT(s.size(), at(16.2));
    // Start-up ramps the volume up for 0.23 s of the clock; from then on frame f begins at
    // 0.23 + 0.016 f seconds.
    EXPECT_GT(loudness(s, 0.3, 1.8), 100) << "title music from the first frame";
    EXPECT_LT(loudness(s, 2.0, 3.7), 1) << "the CG view stops it";
    EXPECT_GT(loudness(s, 3.8, 6.6), 100) << "the music room's first piece";
    EXPECT_LT(loudness(s, 6.7, 11.4), 1) << "paused";
    EXPECT_GT(loudness(s, 11.5, 16.2), 100) << "resumed";

    // PLAY goes on from where PAUSE stopped: the wave runs on across the silence without a
    // jump larger than its own steps, and it is not the piece begun again.
    size_t cut = at(6.5);  // the first silent sample
    for (size_t i = cut; i < at(6.7); ++i)
        if (s[i] != 0) cut = i + 1;
    size_t back = at(11.3);  // the first sound again
    while (back < at(11.5) && s[back] == 0)
        ++back;
    size_t start = at(3.7);
    while (start < at(3.8) && s[start] == 0)
        ++start;
    int steepest = 0;
    for (size_t i = cut - at(0.2); i < cut; ++i)
        steepest = std::max(steepest, std::abs(s[i] - s[i - 2]));
    EXPECT_LE(std::abs(s[back] - s[cut - 2]), steepest);
    const size_t span = at(0.2);
    EXPECT_FALSE(std::equal(s.begin() + back, s.begin() + back + span, s.begin() + start));

    std::string vars;
    ASSERT_TRUE(read_whole_file(dir.file("vars.txt"), vars));
    EXPECT_NE(vars.find("S808=1\n"), std::string::npos) << vars;
    EXPECT_NE(vars.find("game_mode=5\n"), std::string::npos) << vars;
}

}  // namespace
}  // namespace vesk
