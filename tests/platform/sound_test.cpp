#include "platform/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ogg_fixture.h"
#include "platform/files.h"
#include "platform/kit.h"
#include "test_support.h"

namespace vesk {
namespace {

using test::TempDir;

// The capture's header gives each size that fits its 32 bits, and 0xFFFFFFFF (to the end of
// the file, as for a pipe) for one that does not: a capture beyond 4 GiB.
TEST(SoundCapture, HeaderSizesPastTheirBitsAreUnknown) {
    const struct {
        uint64_t data;
        uint32_t riff_size;  // bytes 4-7: the data and 36 bytes of header
        uint32_t data_size;  // bytes 40-43
    } cases[] = {
        {0, 36, 0},
        {4000, 4036, 4000},
        {0xFFFFFFFFull - 36 - 3, 0xFFFFFFFCu, 0xFFFFFFFFu - 36 - 3},
        {0xFFFFFFFFull - 36 + 1, 0xFFFFFFFFu, 0xFFFFFFFFu - 36 + 1},
        {0xFFFFFFFCull, 0xFFFFFFFFu, 0xFFFFFFFCu},
        {0x100000000ull, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {5ull << 30, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {0xFFFFFFFFull, 0xFFFFFFFFu, 0xFFFFFFFFu},  // not known
    };
    const auto at = [](const std::vector<uint8_t>& h, size_t i) {
        return uint32_t{h[i]} | uint32_t{h[i + 1]} << 8 | uint32_t{h[i + 2]} << 16 |
               uint32_t{h[i + 3]} << 24;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        const std::vector<uint8_t> h = wav_capture_header(c.data);
        ASSERT_EQ(h.size(), 44u);
        EXPECT_EQ(at(h, 4), c.riff_size);
        EXPECT_EQ(at(h, 40), c.data_size);
    }
}

class SoundMixerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kit_state.headless = true;
        kit_state.virtual_now = 1000;
        reset_sound_mixer();
    }
    void TearDown() override { reset_sound_mixer(); }

    static void advance(int ms) {
        kit_state.virtual_now += static_cast<uint32_t>(ms);
        advance_sound_mixer();
    }

    // Interleaved stereo samples of a captured WAV file.
    static std::vector<int16_t> read_wav(const std::string& path) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(read_whole_file(path, bytes));
        std::vector<int16_t> samples;
        if (bytes.size() < 44) return samples;
        const uint32_t data = bytes[40] | bytes[41] << 8 | bytes[42] << 16 | bytes[43] << 24;
        EXPECT_EQ(data, bytes.size() - 44);
        for (size_t i = 44; i + 1 < bytes.size(); i += 2)
            samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
        return samples;
    }

    // Root mean square of the left channel over frames [from, to).
    static double rms(const std::vector<int16_t>& s, size_t from, size_t to) {
        double sum = 0;
        for (size_t f = from; f < to && f * 2 < s.size(); ++f)
            sum += double(s[f * 2]) * s[f * 2];
        return std::sqrt(sum / double(to - from));
    }

    // A buffer of `frames` mono frames all holding `value`.
    static int constant_buffer(int frames, int16_t value) {
        const int b = create_stream_buffer(1, kMixRate, frames * 2);
        uint8_t *p1, *p2;
        int n1, n2;
        EXPECT_EQ(lock_stream_buffer(b, 0, frames * 2, &p1, &n1, &p2, &n2), 0);
        for (int i = 0; i < n1; i += 2) {
            p1[i] = static_cast<uint8_t>(value);
            p1[i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
        }
        EXPECT_EQ(unlock_stream_buffer(b), 0);
        return b;
    }
};

TEST_F(SoundMixerTest, VolumesAreAttenuationsInHundredthsOfADecibel) {
    struct Case {
        int volume, attenuation;
    } cases[] = {{255, 0},   {300, 0},           {128, -599},        {64, -1201},
                 {1, -4813}, {0, kSilentVolume}, {-5, kSilentVolume}};
    for (const Case& c : cases)
        EXPECT_EQ(sound_volume_to_attenuation(c.volume), c.attenuation) << c.volume;
}

TEST_F(SoundMixerTest, StreamBufferMixesAtItsAttenuation) {
    TempDir dir;
    const int b = constant_buffer(4410, 10000);
    ASSERT_GE(b, 0);
    struct Case {
        int attenuation;
        int expected;
    } cases[] = {{0, 10000}, {-600, 5012}, {-2000, 1000}, {kSilentVolume, 0}};
    for (const Case& c : cases) {
        const std::string wav = dir.file("level.wav");
        ASSERT_TRUE(begin_sound_capture(wav));
        set_stream_buffer_volume(b, c.attenuation);
        play_stream_buffer(b, true);
        advance(50);
        stop_stream_buffer(b);
        end_sound_capture();
        const std::vector<int16_t> s = read_wav(wav);
        ASSERT_EQ(s.size(), 2u * 2205);
        EXPECT_NEAR(s[100], c.expected, 1) << c.attenuation;
        EXPECT_EQ(s[100], s[101]);  // mono goes to both sides
    }
}

TEST_F(SoundMixerTest, StreamBufferCursorFollowsTheClockAndWraps) {
    const int b = constant_buffer(44100, 1);  // one second, mono
    play_stream_buffer(b, true);
    advance(16);
    EXPECT_EQ(get_stream_buffer_position(b), 705 * 2);
    advance(1000);
    // 1.016 s have played in all (44805 frames): back at 705 frames.
    EXPECT_EQ(get_stream_buffer_position(b), (44805 - 44100) * 2);
    EXPECT_EQ(set_stream_buffer_position(b, 44100 * 2 - 2), 0);
    play_stream_buffer(b, false);
    advance(10);
    EXPECT_EQ(stream_buffer_playing(b), 0);
    EXPECT_EQ(get_stream_buffer_position(b), 0);
    EXPECT_EQ(set_stream_buffer_position(b, 44100 * 2), -1);

    // A lock across the end hands out two regions; what is written comes back.
    uint8_t *p1, *p2;
    int n1, n2;
    ASSERT_EQ(lock_stream_buffer(b, 88200 - 4, 8, &p1, &n1, &p2, &n2), 0);
    EXPECT_EQ(n1, 4);
    EXPECT_EQ(n2, 4);
    ASSERT_NE(p2, nullptr);
    p2[0] = 0x34;
    p2[1] = 0x12;
    EXPECT_EQ(lock_stream_buffer(b, 0, 2, &p1, &n1, &p2, &n2), -1);  // already locked
    EXPECT_EQ(unlock_stream_buffer(b), 0);
    ASSERT_EQ(lock_stream_buffer(b, 0, 2, &p1, &n1, &p2, &n2), 0);
    EXPECT_EQ(p1[0] | p1[1] << 8, 0x1234);
    EXPECT_EQ(n2, 0);
    unlock_stream_buffer(b);
    EXPECT_EQ(lock_stream_buffer(b, 88200, 2, &p1, &n1, &p2, &n2), -1);

    EXPECT_EQ(create_stream_buffer(3, 44100, 600), -1);
    EXPECT_EQ(create_stream_buffer(2, 0, 600), -1);
    EXPECT_EQ(create_stream_buffer(2, 44100, 6), -1);  // not whole frames
    EXPECT_EQ(release_stream_buffer(b), 0);
    EXPECT_EQ(stream_buffer_playing(b), -1);
}

TEST_F(SoundMixerTest, SoundsPlayOnceOrLoopAndAreFoundByFolderPaths) {
    TempDir dir(true);
    ASSERT_TRUE(make_folder("vk_cv"));
    dir.write("vk_cv/VOICE.ogg", test::tone_ogg(500));
    const int h = dxlib_load_sound("VK_CV\\voice.ogg");
    ASSERT_GE(h, 0);
    EXPECT_EQ(dxlib_check_sound_playing(h), 0);
    dxlib_play_sound(h, SOUND_PLAY_ONCE);
    advance(400);
    EXPECT_EQ(dxlib_check_sound_playing(h), 1);
    advance(200);
    EXPECT_EQ(dxlib_check_sound_playing(h), 0);
    dxlib_play_sound(h, SOUND_PLAY_LOOP);
    advance(5000);
    EXPECT_EQ(dxlib_check_sound_playing(h), 1);
    dxlib_stop_sound(h);
    EXPECT_EQ(dxlib_check_sound_playing(h), 0);

    dxlib_set_sound_volume(128, h);
    EXPECT_EQ(dxlib_get_sound_volume(h), -599);

    // Handles are never reused, and a deleted one is invalid.
    EXPECT_EQ(dxlib_delete_sound(h), 0);
    EXPECT_EQ(dxlib_check_sound_playing(h), -1);
    EXPECT_EQ(dxlib_play_sound(h, SOUND_PLAY_ONCE), -1);
    const int again = dxlib_load_sound("vk_cv\\VOICE.ogg");
    EXPECT_GT(again, h);

    // Missing, empty and undecodable files are all absent.
    dir.write("vk_cv/BAD.ogg", std::string("OggS but not really a stream"));
    dir.write("vk_cv/EMPTY.ogg", std::string());
    EXPECT_EQ(dxlib_load_sound("vk_cv\\NONE.ogg"), -1);
    EXPECT_EQ(dxlib_load_sound("vk_cv\\BAD.ogg"), -1);
    EXPECT_EQ(dxlib_load_sound("vk_cv\\EMPTY.ogg"), -1);
    EXPECT_EQ(dxlib_load_sound(""), -1);
}

// The tools' check reads only a sound's headers, and takes what the loader takes: mono or
// stereo Vorbis, whatever follows its headers.
TEST_F(SoundMixerTest, TheHeaderCheckTakesWhatTheLoaderTakes) {
    TempDir dir(true);
    const std::vector<uint8_t> tone = test::tone_ogg(300);
    const std::vector<uint8_t> text = {'O', 'g', 'g', 'S', ' ', 'n', 'o', 't', '\n'};
    // The header pages: those before the first whose granule position (bytes 6-13) is set.
    size_t header_pages = 0;
    for (;;) {
        const uint8_t* p = tone.data() + header_pages;
        ASSERT_LT(header_pages + 27, tone.size());
        if (std::any_of(p + 6, p + 14, [](uint8_t b) { return b != 0; })) break;
        size_t body = 0;
        for (int k = 0; k < p[26]; ++k)
            body += p[27 + k];
        header_pages += 27 + p[26] + body;
    }
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool taken;
    } cases[] = {
        {"mono", tone, true},
        {"stereo", test::tone_ogg(300, 22050, 2), true},
        {"headers alone", std::vector<uint8_t>(tone.begin(), tone.begin() + header_pages), true},
        {"three channels", test::encode_ogg(3, 8000, 800, [](int, int) { return 0.0f; }), false},
        {"cut in its headers", std::vector<uint8_t>(tone.begin(), tone.begin() + header_pages - 1),
         false},
        {"text", text, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ogg_sound_headers_valid(c.bytes.data(), c.bytes.size()), c.taken);
        dir.write("t.ogg", c.bytes);
        const int h = dxlib_load_sound("t.ogg");
        EXPECT_EQ(h >= 0, c.taken);
        dxlib_delete_sound(h);
    }
}

// A chained file plays its links one after the other while they keep the first one's format,
// and ends where one changes it.
TEST_F(SoundMixerTest, ChainedOggFilesPlayTheirLinksInTurn) {
    TempDir dir(true);
    auto append = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    dir.write("same.ogg", append(test::tone_ogg(200), test::tone_ogg(300, 8000, 1, 2)));
    dir.write("changed.ogg", append(test::tone_ogg(200), test::tone_ogg(300, 22050, 2, 2)));
    for (const auto& [file, ms] : {std::pair{"same.ogg", 500}, {"changed.ogg", 200}}) {
        const int h = dxlib_load_sound(file);
        ASSERT_GE(h, 0) << file;
        dxlib_play_sound(h, SOUND_PLAY_ONCE);
        advance(ms - 50);
        EXPECT_EQ(dxlib_check_sound_playing(h), 1) << file;
        advance(100);
        EXPECT_EQ(dxlib_check_sound_playing(h), 0) << file;
    }
}

// A first link's header pages, then the first page of a second link with nothing on it (found
// by fuzzing): opened as seekable, vorbisfile 1.3.7 leaked what it had gathered of the links.
// Refused, and under the sanitizer build nothing may leak.
TEST_F(SoundMixerTest, DamagedSecondLinkLeaksNothing) {
    const std::string path =
        test::source_dir() + "/tests/fixtures/platform/ogg_bad_second_link.ogg";
    ASSERT_TRUE(file_exists(path));
    EXPECT_EQ(dxlib_load_sound(path), -1);
}

TEST_F(SoundMixerTest, LoopingGoesBackToTheLoopStart) {
    TempDir dir(true);
    // 250 ms of tone, then 250 ms of silence: looping from 250 ms stays silent.
    const int rate = 8000;
    dir.write("gap.ogg", test::encode_ogg(1, rate, rate / 2, [](int f, int) {
                  return f < 2000 ? 0.5f * static_cast<float>(std::sin(f * 0.3)) : 0.0f;
              }));
    const int h = dxlib_load_sound("gap.ogg");
    ASSERT_GE(h, 0);
    const std::string wav = dir.file("loop.wav");
    for (int loop_ms : {250, 0}) {
        ASSERT_TRUE(begin_sound_capture(wav));
        dxlib_set_loop_position(loop_ms, h);
        dxlib_play_sound(h, SOUND_PLAY_LOOP);
        advance(1000);
        dxlib_stop_sound(h);
        end_sound_capture();
        const std::vector<int16_t> s = read_wav(wav);
        const double first = rms(s, 1000, 9000);    // inside the first pass's tone
        const double later = rms(s, 24500, 30500);  // 555-690 ms: the second pass
        EXPECT_GT(first, 5000) << loop_ms;
        if (loop_ms == 250)
            EXPECT_LT(later, 200);
        else
            EXPECT_GT(later, 5000);
    }
}

TEST_F(SoundMixerTest, SoundVolumeScalesTheMix) {
    TempDir dir(true);
    dir.write("t.ogg", test::tone_ogg(300, 44100));
    const int h = dxlib_load_sound("t.ogg");
    ASSERT_GE(h, 0);
    double level[2];
    int i = 0;
    for (int volume : {255, 64}) {
        const std::string wav = dir.file("v.wav");
        ASSERT_TRUE(begin_sound_capture(wav));
        dxlib_set_sound_volume(volume, h);
        dxlib_play_sound(h, SOUND_PLAY_ONCE);
        advance(300);
        end_sound_capture();
        level[i++] = rms(read_wav(wav), 1000, 12000);
    }
    // -12.01 dB is a quarter of the amplitude.
    EXPECT_NEAR(level[1] / level[0], std::pow(10.0, -1201 / 2000.0), 0.002);
}

}  // namespace
}  // namespace vesk
