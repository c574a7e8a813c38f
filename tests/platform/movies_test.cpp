#include "platform/movies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "movie_fixture.h"
#include "platform/files.h"
#include "platform/graphs.h"
#include "platform/kit.h"
#include "platform/soft_image.h"
#include "platform/sound.h"
#include "test_support.h"

namespace vesk {
namespace {

using test::TempDir;

constexpr int kW = 32, kH = 32;
using test::kMovieColours;

class MovieTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(test::start_headless_kit(kW, kH), 0);
        reset_sound_mixer();
        kit_state.virtual_now = 1000;
    }
    void TearDown() override {
        close_all_movies();
        reset_sound_mixer();
        dxlib_end();
        dxlib_delete_all_soft_images();
    }
    static void at_time(int ms) {
        kit_state.virtual_now = static_cast<uint32_t>(1000 + ms);
        advance_sound_mixer();
    }
    // The graph's centre pixel as 0xRRGGBB, through the back buffer.
    static uint32_t centre(int graph) {
        dxlib_clear_draw_screen();
        EXPECT_EQ(dxlib_draw_graph(0, 0, graph, 0), 0);
        uint32_t v;
        std::memcpy(&v, draw_screen_pixels() + (kH / 2 * kW + kW / 2) * 4, 4);
        return v & 0xFFFFFF;
    }
    static void expect_colour(uint32_t got, uint32_t want) {
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int(got >> shift & 255), int(want >> shift & 255), 12)
                << std::hex << got << " vs " << want;
    }
};

TEST_F(MovieTest, PicturesFollowTheClockUntilTheEnd) {
    TempDir dir;
    const std::string path = dir.file("M.mpg");
    test::write_movie(path, kW, kH, false);
    const int g = dxlib_open_movie_to_graph(path);
    ASSERT_GE(g, 0);
    int w = 0, h = 0;
    dxlib_get_graph_size(g, &w, &h);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    expect_colour(centre(g), kMovieColours[0]);  // shown once opened
    EXPECT_EQ(dxlib_get_movie_state_graph(g), 0);
    at_time(500);  // the clock before playing does not count
    ASSERT_EQ(dxlib_play_movie_to_graph(g), 0);
    const struct {
        int ms, picture;
    } steps[] = {{500, 0}, {539, 0}, {540, 1}, {620, 3}, {700, 5}, {739, 5}};
    for (const auto& s : steps) {
        at_time(s.ms);
        EXPECT_EQ(dxlib_get_movie_state_graph(g), 1) << s.ms;
        expect_colour(centre(g), kMovieColours[s.picture]);
    }
    at_time(740);
    EXPECT_EQ(dxlib_get_movie_state_graph(g), 0);
    expect_colour(centre(g), kMovieColours[5]);  // the last picture stays
    EXPECT_EQ(dxlib_play_movie_to_graph(g), 0);
    EXPECT_EQ(dxlib_get_movie_state_graph(g), 0);  // an ended movie does not start again
}

TEST_F(MovieTest, PauseHoldsThePictureAndPlayGoesOn) {
    TempDir dir;
    const std::string path = dir.file("M.mpg");
    test::write_movie(path, kW, kH, false);
    const int g = dxlib_open_movie_to_graph(path);
    ASSERT_GE(g, 0);
    dxlib_play_movie_to_graph(g);
    at_time(50);
    EXPECT_EQ(dxlib_pause_movie_to_graph(g), 0);
    EXPECT_EQ(dxlib_get_movie_state_graph(g), 0);
    at_time(5000);
    EXPECT_EQ(dxlib_get_movie_state_graph(g), 0);
    expect_colour(centre(g), kMovieColours[1]);
    dxlib_play_movie_to_graph(g);
    at_time(5000 + 35);  // movie time 85 ms
    EXPECT_EQ(dxlib_get_movie_state_graph(g), 1);
    expect_colour(centre(g), kMovieColours[2]);
    // Deleting the graph lets the movie go.
    EXPECT_EQ(dxlib_delete_graph(g), 0);
    EXPECT_EQ(dxlib_get_movie_state_graph(g), -1);
    EXPECT_EQ(dxlib_play_movie_to_graph(g), -1);
}

TEST_F(MovieTest, SoundPlaysIntoTheMixerAtTheMovieVolume) {
    TempDir dir;
    const std::string path = dir.file("T.mpg");
    test::write_movie(path, kW, kH, true);
    // Root mean square of the captured left channel between 100 and 200 ms of play.
    auto loudness = [&](int volume) {
        reset_sound_mixer();
        at_time(0);
        const std::string wav = dir.file("out.wav");
        EXPECT_TRUE(begin_sound_capture(wav));
        const int g = dxlib_open_movie_to_graph(path);
        EXPECT_GE(g, 0);
        dxlib_set_movie_volume_to_graph(volume, g);
        dxlib_play_movie_to_graph(g);
        for (int ms = 16; ms <= 240; ms += 16) {
            at_time(ms);
            dxlib_get_movie_state_graph(g);
        }
        end_sound_capture();
        dxlib_delete_graph(g);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(read_whole_file(wav, bytes));
        double sum = 0;
        int n = 0;
        for (size_t frame = 4410; frame < 8820 && 44 + frame * 4 + 1 < bytes.size(); ++frame) {
            const auto s = static_cast<int16_t>(bytes[44 + frame * 4] | bytes[45 + frame * 4] << 8);
            sum += double(s) * s;
            ++n;
        }
        EXPECT_EQ(n, 4410);
        return n ? std::sqrt(sum / n) : 0.0;
    };
    const double full = loudness(10000);
    EXPECT_GT(full, 6000);  // 12000 peak sine: about 8500
    EXPECT_LT(full, 11000);
    EXPECT_NEAR(loudness(5000), full / 2, full / 10);
    EXPECT_EQ(loudness(0), 0);
}

TEST_F(MovieTest, FilesThatAreNoMoviePlayNothing) {
    TempDir dir;
    const std::string good = dir.file("M.mpg");
    test::write_movie(good, kW, kH, true);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_whole_file(good, bytes));
    std::vector<uint8_t> garbage(bytes.size());
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 7919 >> 3);
    dir.write("garbage.mpg", garbage);
    dir.write("short.mpg", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40));
    dir.write("empty.mpg", std::vector<uint8_t>());
    dir.write("list.mpg", std::string("ffconcat version 1.0\nfile 'M.mpg'\n"));
    for (const char* name : {"garbage.mpg", "short.mpg", "empty.mpg", "list.mpg", "none.mpg"})
        EXPECT_EQ(dxlib_open_movie_to_graph(dir.file(name)), -1) << name;
    EXPECT_EQ(dxlib_open_movie_to_graph(""), -1);

    // Damage in the middle: whatever decodes plays, and the movie still ends.
    std::vector<uint8_t> damaged = bytes;
    for (size_t i = damaged.size() / 3; i < damaged.size() * 2 / 3; ++i)
        damaged[i] = static_cast<uint8_t>(i * 31);
    dir.write("damaged.mpg", damaged);
    const int g = dxlib_open_movie_to_graph(dir.file("damaged.mpg"));
    ASSERT_GE(g, 0);
    dxlib_play_movie_to_graph(g);
    int ms = 0;
    while (dxlib_get_movie_state_graph(g) == 1 && ms < 60000)
        at_time(ms += 16);
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(dxlib_get_movie_state_graph(g), 0);
    for (int id : {-1, 0, 12345}) {
        EXPECT_EQ(dxlib_get_movie_state_graph(id), -1);
        EXPECT_EQ(dxlib_pause_movie_to_graph(id), -1);
        EXPECT_EQ(dxlib_set_movie_volume_to_graph(100, id), -1);
    }
}

// The tools' check asks the player's demuxer about a movie's first bytes: it takes every
// container the player opens, from wherever the stream starts, and refuses what is no MPEG
// stream; a stream cut or damaged after its start passes it.
TEST_F(MovieTest, TheStartCodeCheckTakesWhatThePlayerOpens) {
    TempDir dir;
    auto movie = [&](const char* format, bool tone = true) {
        const std::string path = dir.file(std::string("made.") + format);
        test::write_movie(path, kW, kH, tone, AV_CODEC_ID_MPEG1VIDEO, format);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(read_whole_file(path, bytes));
        return bytes;
    };
    const std::vector<uint8_t> program = movie("mpeg"), transport = movie("mpegts");
    // The transport stream as 192-byte packets, each after a 4-byte time code.
    std::vector<uint8_t> timed;
    for (size_t at = 0; at + 188 <= transport.size(); at += 188) {
        timed.insert(timed.end(), {0, 0, 0, 0});
        timed.insert(timed.end(), transport.begin() + at, transport.begin() + at + 188);
    }
    std::vector<uint8_t> zeros_first = {0, 0, 0, 0};
    zeros_first.insert(zeros_first.end(), program.begin(), program.end());
    std::vector<uint8_t> padded(16, 0xFF);
    padded.insert(padded.end(), program.begin(), program.end());
    // The program stream without its sequence headers: its packs are whole, its pictures
    // cannot be decoded.
    std::vector<uint8_t> headless = program;
    for (size_t i = 0; i + 4 <= headless.size(); ++i)
        if (headless[i] == 0 && headless[i + 1] == 0 && headless[i + 2] == 1 &&
            headless[i + 3] == 0xB3)
            headless[i + 3] = 0xB4;
    auto from = [](const std::vector<uint8_t>& bytes, size_t at) {
        return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    };
    const std::string list = "ffconcat version 1.0\nfile 'made.mpeg'\n";
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool taken;  // by the check
        bool plays;
    } cases[] = {
        {"program stream", program, true, true},
        {"transport stream", transport, true, true},
        {"transport stream with time codes", timed, true, true},
        {"bare MPEG video", movie("mpeg1video", false), true, true},
        {"zero bytes first", zeros_first, true, true},
        {"padding bytes first", padded, true, true},
        {"transport stream cut 100 bytes into a packet", from(transport, 100), true, true},
        {"transport stream cut 1,000 bytes in", from(transport, 1000), true, true},
        {"time-coded transport stream cut inside a packet", from(timed, 50), true, true},
        {"AVI", movie("avi"), false, false},
        {"text", std::vector<uint8_t>(list.begin(), list.end()), false, false},
        {"empty", {}, false, false},
        {"its first 40 bytes", std::vector<uint8_t>(program.begin(), program.begin() + 40), false,
         false},
        {"damaged after its start", headless, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mpeg_stream_start_valid(c.bytes.data(), c.bytes.size()), c.taken);
        dir.write("M.mpg", c.bytes);
        const int g = dxlib_open_movie_to_graph(dir.file("M.mpg"));
        EXPECT_EQ(g >= 0, c.plays);
        dxlib_delete_graph(g);
    }
}

// The scaler writes eight pixels at a time, so a picture whose width is no multiple of eight
// ran past the end of its memory (found by fuzzing, seen under valgrind): the pictures go
// through a padded frame, and every pixel to the last still shows.
TEST_F(MovieTest, PicturesOfAnyWidthShowWhole) {
    TempDir dir;
    test::write_movie(dir.file("M.mpg"), 28, 20, false);
    const int g = dxlib_open_movie_to_graph(dir.file("M.mpg"));
    ASSERT_GE(g, 0);
    dxlib_clear_draw_screen();
    ASSERT_EQ(dxlib_draw_graph(0, 0, g, 0), 0);
    for (const auto& [x, y] : {std::pair{0, 0}, {27, 0}, {0, 19}, {27, 19}}) {
        uint32_t v;
        std::memcpy(&v, draw_screen_pixels() + (y * kW + x) * 4, 4);
        expect_colour(v & 0xFFFFFF, kMovieColours[0]);
    }
    dxlib_delete_graph(g);
}

// An MPEG-2 movie whose headers claim 16000 x 8000 (a picture and a graph of 512 MB each) is
// refused before anything of that size is made; the same movie as written plays.
TEST_F(MovieTest, MoviesLargerThanThePictureLimitAreRefused) {
    TempDir dir;
    test::write_movie(dir.file("M.mpg"), kW, kH, false, AV_CODEC_ID_MPEG2VIDEO);
    const int g = dxlib_open_movie_to_graph(dir.file("M.mpg"));
    EXPECT_GE(g, 0);
    dxlib_delete_graph(g);

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_whole_file(dir.file("M.mpg"), bytes));
    const uint8_t sequence[] = {0, 0, 1, 0xB3}, extension[] = {0, 0, 1, 0xB5};
    const auto seq = std::search(bytes.begin(), bytes.end(), sequence, sequence + 4);
    const auto ext = std::search(seq, bytes.end(), extension, extension + 4);
    ASSERT_TRUE(ext + 7 < bytes.end() && (ext[4] >> 4) == 1);  // the sequence extension
    const int w = 16000, h = 8000;
    seq[4] = static_cast<uint8_t>(w >> 4 & 0xFF);
    seq[5] = static_cast<uint8_t>((w & 15) << 4 | (h >> 8 & 15));
    seq[6] = static_cast<uint8_t>(h & 0xFF);
    ext[5] = static_cast<uint8_t>((ext[5] & 0xFE) | (w >> 13 & 1));
    ext[6] = static_cast<uint8_t>((ext[6] & 0x1F) | (w >> 12 & 1) << 7 | (h >> 12 & 3) << 5);
    dir.write("big.mpg", bytes);
    EXPECT_EQ(dxlib_open_movie_to_graph(dir.file("big.mpg")), -1);
}

// Bytes changed at random and files cut short: whatever opens plays to its end.
TEST_F(MovieTest, ScatteredDamageNeverCrashesAndEnds) {
    TempDir dir;
    test::write_movie(dir.file("M.mpg"), kW, kH, true);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_whole_file(dir.file("M.mpg"), bytes));
    uint32_t seed = 1;
    int clock = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> d = bytes;
        for (int k = 0; k <= round % 40; ++k) {
            seed = seed * 1103515245 + 12345;
            d[(seed >> 8) % d.size()] = static_cast<uint8_t>(seed >> 24);
        }
        if (round % 7 == 0) d.resize(d.size() * (round % 5 + 1) / 6);
        dir.write("D.mpg", d);
        const int g = dxlib_open_movie_to_graph(dir.file("D.mpg"));
        if (g < 0) continue;
        dxlib_play_movie_to_graph(g);
        int ms = 0;
        for (; dxlib_get_movie_state_graph(g) == 1 && ms < 20000; ms += 16)
            at_time(clock += 16);
        EXPECT_LT(ms, 20000) << "round " << round;
        dxlib_delete_graph(g);
    }
}

}  // namespace
}  // namespace vesk
