/*
 * Checks the streamed music decoder and its playback buffer against a model written here.
 * wady_bytes packs a stream header and data, archive places it at offset 100 of a file, and
 * open_wady_stream reads it from there. run_frames then moves a virtual clock forward, calling
 * refill_wady_stream once per step. The buffer's one-second chunks are read back with chunk and
 * compared with expected_samples, which decodes the same bytes independently. Every test depends
 * on the fixture resetting the shared globals (wady_stream, sound_channels, screen_state,
 * settings), and TearDown stops any stream that is still open.
 */
#include "scene/wady_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "platform/sound.h"
#include "scene/sound.h"
#include "screens/system_menu.h"
#include "script/variables.h"
#include "shell/engine_state.h"
#include "test_support.h"

namespace vesk {
namespace {

using test::put_u16;
using test::put_u32;
using test::TempDir;

// Describes one test stream. wady_bytes writes it out, and expected_samples decodes it. The
// multiplier is stored in a single header byte.
struct Wady {
    int multiplier = 1;
    int channels = 1;
    uint32_t rate = 1000;
    uint32_t loop_start = 0;
    int16_t loop_predictors[2] = {0, 0};
    std::vector<uint8_t> data;
    uint32_t stated_length = 0;  // 0: the data's own length
};

// Builds a 48-byte header followed by the data. The header holds the magic and a zero byte, the
// multiplier, channels, rate, data length, two zero words, the loop start and both loop
// predictors, then a 16-byte PCM format block for 16-bit samples. The read positions expected
// below rely on this size of 48.
std::vector<uint8_t> wady_bytes(const Wady& w) {
    std::vector<uint8_t> b = {'W', 'A', 'D', 'Y', 0, static_cast<uint8_t>(w.multiplier)};
    put_u16(b, static_cast<uint32_t>(w.channels));
    put_u32(b, w.rate);
    // BadStreamsAreRefused sets a stated length larger than the data to claim more bytes than the
    // file holds.
    put_u32(b, w.stated_length != 0 ? w.stated_length : static_cast<uint32_t>(w.data.size()));
    put_u32(b, 0);
    put_u32(b, 0);
    put_u32(b, w.loop_start);
    put_u16(b, static_cast<uint16_t>(w.loop_predictors[0]));
    put_u16(b, static_cast<uint16_t>(w.loop_predictors[1]));
    put_u16(b, 1);
    put_u16(b, static_cast<uint32_t>(w.channels));
    put_u32(b, w.rate);
    // Bytes per second is rate × 2 × channels, so 1000 Hz stereo gives 4000.
    put_u32(b, w.rate * 2 * static_cast<uint32_t>(w.channels));
    put_u16(b, 2 * static_cast<uint32_t>(w.channels));
    put_u16(b, 16);
    b.insert(b.end(), w.data.begin(), w.data.end());
    return b;
}

// Deterministic sample bytes mixing absolute values and steps both ways.
std::vector<uint8_t> some_data(size_t n) {
    std::vector<uint8_t> d(n);
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245 + 12345;
        // Bits 16 to 23 of the state become each byte, so bytes with and without the high bit both
        // appear.
        d[i] = static_cast<uint8_t>(x >> 16);
    }
    return d;
}

// What the stream must play: the data, then the loop section again and again, each pass
// starting from the loop predictors.
std::vector<int16_t> expected_samples(const Wady& w, size_t frames) {
    std::vector<int16_t> out;
    int16_t p[2] = {0, 0};
    size_t pos = 0;
    const size_t c = static_cast<size_t>(w.channels);
    while (out.size() < frames * c) {
        // The wrap is checked before reading, so a final frame that is only partly present is
        // never played. For example, stereo data of odd length loses its last byte.
        if (pos + c > w.data.size()) {
            pos = w.loop_start;
            p[0] = w.loop_predictors[0];
            p[1] = w.loop_predictors[1];
        }
        for (size_t ch = 0; ch < c; ++ch) {
            const uint8_t b = w.data[pos + ch];
            // A high-bit byte gives an absolute sample: byte << 9, truncated to 16 bits. So 0xC0
            // gives 0x8000 (−32768) and 0x80 gives 0.
            if (b & 0x80)
                p[ch] = static_cast<int16_t>(static_cast<uint16_t>(b << 9));
            else
                p[ch] = static_cast<int16_t>(p[ch] + w.multiplier * wady_stream.delta_table[b]);
            out.push_back(p[ch]);
        }
        pos += c;
    }
    return out;
}

class WadyStreamTest : public ::testing::Test {
  protected:
    // The virtual clock makes refills depend only on run_frames. Volumes at 255 give the
    // full-volume attenuation asserted in FadeVolumeAndPause.
    void SetUp() override {
        kit_state.headless = true;
        kit_state.virtual_now = 0;
        reset_sound_mixer();
        reset_engine_state();
        setting(SETTING_MASTER_VOLUME) = 255;
        setting(SETTING_BGM_VOLUME) = 255;
        sound_channels = SoundChannels();
        sound_channels.audible = true;
        screen_state = ScreenState();
        wady_stream = WadyStream();
        init_direct_sound();
        // Without a ready sound output, open_wady_stream refuses every stream, as the last case of
        // BadStreamsAreRefused shows.
        ASSERT_TRUE(sound_channels.sound_ready);
    }
    void TearDown() override {
        stop_wady_stream();
        reset_sound_mixer();
    }

    // Writes the stream at offset 100 of an archive file, with other bytes after it.
    std::string archive(const Wady& w) {
        // The 100 filler bytes match the offset the tests open at. The 3000 trailing bytes of 0x7F
        // would decode as steps of −1000 if anything were read past the stated length.
        std::vector<uint8_t> bytes(100, 0xEE);
        const std::vector<uint8_t> entry = wady_bytes(w);
        bytes.insert(bytes.end(), entry.begin(), entry.end());
        bytes.insert(bytes.end(), 3000, 0x7F);
        dir.write("vk_bgm.vsk", bytes);
        return dir.file("vk_bgm.vsk");
    }

    // Each frame adds 16 ms, so 300 frames are 4.8 s.
    static void run_frames(int n) {
        for (int i = 0; i < n; ++i) {
            kit_state.virtual_now += 16;
            refill_wady_stream();
        }
    }

    // The buffer's chunk `index` as samples.
    static std::vector<int16_t> chunk(int index) {
        uint8_t *p1, *p2;
        int n1, n2;
        const WadyStream& w = wady_stream;
        // Locks one chunk at index × chunk bytes. Only the first locked region is read, as
        // little-endian 16-bit samples.
        EXPECT_EQ(lock_stream_buffer(w.buffer, index * w.chunk, w.chunk, &p1, &n1, &p2, &n2), 0);
        std::vector<int16_t> s;
        for (int i = 0; i + 1 < n1; i += 2)
            s.push_back(static_cast<int16_t>(p1[i] | p1[i + 1] << 8));
        unlock_stream_buffer(w.buffer);
        return s;
    }

    TempDir dir;
};

TEST_F(WadyStreamTest, DecoderStepsAndAbsoluteSamples) {
    // At the checked points, the step table rises from 0 to 1000 over bytes 0 to 63, and bytes 64
    // to 127 give the same steps negated.
    const int16_t* t = wady_stream.delta_table;
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[41], 255);
    EXPECT_EQ(t[63], 1000);
    EXPECT_EQ(t[64], 0);
    EXPECT_EQ(t[65], -2);
    EXPECT_EQ(t[127], -1000);
    struct Case {
        int multiplier;
        int16_t predictor;
        uint8_t byte;
        int16_t out;
    } cases[] = {
        {3, 100, 0x05, 130},
        {3, 100, 0x45, 70},
        {3, 100, 0x40, 100},
        {1, 32000, 63, -32536},
        {1, 5, 0x80, 0},
        {1, 5, 0xBF, 32256},
        {1, 5, 0xC0, -32768},
        {1, 5, 0xFF, -512},
        {0, 77, 0x3F, 77},
        {255, 0, 0x7F, static_cast<int16_t>(static_cast<uint16_t>(-255000 & 0xFFFF))},
    };
    // Worked cases: 0x05 with multiplier 3 adds 3 × 10 to 100, giving 130, while 0x45 takes 30
    // away, giving 70. 32000 + 1000 wraps to −32536, and 255 × −1000 is cut to 16 bits. Each
    // output also becomes the new predictor.
    for (const Case& c : cases) {
        wady_stream.predictors[0] = c.predictor;
        int16_t out = 0;
        decode_wady_samples(&c.byte, &out, 1, c.multiplier, 1);
        EXPECT_EQ(out, c.out) << int(c.byte) << " x" << c.multiplier;
        EXPECT_EQ(wady_stream.predictors[0], c.out);
    }

    // Stereo: each side its own predictor, written interleaved.
    wady_stream.predictors[0] = wady_stream.predictors[1] = 0;
    // Bytes alternate between channels, and the third argument is the frame count. The left
    // channel goes 0 → 10 → 20 and the right goes 0 → −10 → −20.
    const uint8_t stereo[] = {0x05, 0x45, 0x05, 0x45};
    int16_t out[4];
    decode_wady_samples(stereo, out, 2, 1, 2);
    EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>{10, -10, 20, -20}));

    // Past the end with music played once: silence, while the predictor still follows.
    wady_stream.past_end = true;
    // Past the end with music set to play once, zeros are written, but predictor 0 still moves
    // from 20 by two steps of 10, reaching 40.
    system_word(S_MUSIC_ONCE) = 1;
    decode_wady_samples(stereo, out, 2, 1, 2);
    EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>{0, 0, 0, 0}));
    EXPECT_EQ(wady_stream.predictors[0], 40);
}

// At 22050 Hz mono, 50000 bytes last about 2.3 s and 100000 about 4.5 s. Only the first is
// expected to play once.
TEST_F(WadyStreamTest, ShortPiecesPlayOnceLongOnesLoop) {
    struct Case {
        size_t length;
        bool once;
    } cases[] = {{50000, true}, {100000, false}};
    for (const Case& c : cases) {
        Wady w;
        w.rate = 22050;
        w.data = some_data(c.length);
        ASSERT_EQ(open_wady_stream(archive(w), 100), 0);
        EXPECT_EQ(wady_stream.plays_once, c.once);
        EXPECT_EQ(wady_stream.wady_playing, WADY_PLAYING);
        const std::vector<int16_t> want = expected_samples(w, 4 * 22050);
        if (c.once) {
            // The piece, then silence to the buffer's end.
            const std::vector<int16_t> first = chunk(2);
            // Chunk 2 starts at sample 44100, so index 5899 holds the piece's last sample and
            // index 5900 the first silent one.
            EXPECT_EQ(first[50000 - 44100 - 1], want[50000 - 1]);
            EXPECT_EQ(first[50000 - 44100], 0);
        }
        EXPECT_EQ(chunk(0), std::vector<int16_t>(want.begin(), want.begin() + 22050));
        run_frames(300);  // 4.8 s: a looping one has been refilled four times, past its end
        EXPECT_EQ(stream_buffer_playing(wady_stream.buffer), c.once ? 0 : 1);
        // read_position is a file offset: 100 + 48 + bytes read in the current pass. The looping
        // piece has consumed 8 s, or 176400 bytes: 100000 in the first pass, then 76400 from loop
        // start 0.
        EXPECT_EQ(wady_stream.read_position, 100 + 48 + (c.once ? 50000 : 8 * 22050 - 100000));
        stop_wady_stream();
    }
}

// Each case uses the default rate of 1000, so one chunk is one second, or 1000 frames.
TEST_F(WadyStreamTest, RefillsFollowTheCursorAndWrapToTheLoop) {
    struct Case {
        const char* what;
        int channels;
        size_t length;
        uint32_t loop_start;
    } cases[] = {
        {"loop section over a second", 1, 5500, 2000},
        {"loop section under a second", 1, 5500, 5200},
        {"stereo data shorter than the first fill", 2, 6000, 1000},
    };
    for (const Case& c : cases) {
        Wady w;
        w.multiplier = 2;
        w.channels = c.channels;
        w.data = some_data(c.length);
        w.loop_start = c.loop_start;
        w.loop_predictors[0] = 1234;
        w.loop_predictors[1] = -4321;
        ASSERT_EQ(open_wady_stream(archive(w), 100), 0) << c.what;
        // 657 × 16 = 10512 ms, so the cursor is in second 10. The buffer is expected to hold
        // seconds 10 to 13, with second k in chunk k % 4.
        run_frames(657);  // 10.512 s
        const std::vector<int16_t> want = expected_samples(w, 14000);
        // Samples in one second, counting both channels of a stereo stream.
        const size_t second = 1000 * static_cast<size_t>(c.channels);
        for (int k = 10; k < 14; ++k)
            EXPECT_EQ(chunk(k % 4), std::vector<int16_t>(want.begin() + k * second,
                                                         want.begin() + (k + 1) * second))
                << c.what << " second " << k;
        stop_wady_stream();
        // Stopping also releases the buffer, leaving its handle at −1.
        EXPECT_EQ(wady_stream.wady_playing, WADY_STOPPED);
        EXPECT_EQ(wady_stream.buffer, -1);
    }
}

// 4500 bytes at 1000 Hz are done after 4.5 s. After 6.4 s the buffer is still playing, but every
// chunk holds zeros.
TEST_F(WadyStreamTest, MusicOnceKeepsTheBufferRunningSilently) {
    Wady w;
    w.data = some_data(4500);
    system_word(S_MUSIC_ONCE) = 1;
    ASSERT_EQ(open_wady_stream(archive(w), 100), 0);
    run_frames(400);
    EXPECT_EQ(stream_buffer_playing(wady_stream.buffer), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(chunk(i), std::vector<int16_t>(1000, 0)) << i;
}

TEST_F(WadyStreamTest, FadeVolumeAndPause) {
    Wady w;
    w.data = some_data(8000);
    ASSERT_EQ(open_wady_stream(archive(w), 100), 0);
    // With master and music volume both at 255, the attenuation is 2.
    EXPECT_EQ(wady_stream.attenuation, 2);

    struct Case {
        int master, music, fade;
        bool audible;
        int overlay;
        int attenuation;
    } cases[] = {
        {255, 255, 0, true, OVERLAY_NONE, 2},
        {128, 128, 0, true, OVERLAY_NONE, 4055},
        {128, 128, 500, true, OVERLAY_NONE, 4055 + 2027},
        {128, 128, 0, false, OVERLAY_NONE, 9999},
        {128, 128, 0, true, OVERLAY_PANIC_PICTURE, 9999},
        {0, 255, 0, true, OVERLAY_NONE, 9999},
        {255, 0, 300, true, OVERLAY_NONE, 9999},
        // A fade's first step is a script's number: one past the end fades as the end does.
        {128, 128, INT32_MAX, true, OVERLAY_NONE, 4055 + 4055},
    };
    // Half volumes give 4055. The fade adds in proportion to its end, the 1000 that 20 a frame
    // reaches in 50 frames below, so 500 adds 2027. A muted output, the panic picture or a zero
    // volume each give 9999.
    for (const Case& c : cases) {
        setting(SETTING_MASTER_VOLUME) = c.master;
        setting(SETTING_BGM_VOLUME) = c.music;
        wady_stream.fade_counter = c.fade;
        sound_channels.audible = c.audible;
        screen_state.overlay_screen = c.overlay;
        set_wady_volume();
        EXPECT_EQ(wady_stream.attenuation, c.attenuation)
            << c.master << " " << c.music << " " << c.fade;
    }
    wady_stream.fade_counter = 0;

    // Pausing or resuming a second time changes nothing.
    pause_wady_stream();
    pause_wady_stream();
    EXPECT_EQ(wady_stream.wady_playing, WADY_PAUSED);
    EXPECT_EQ(stream_buffer_playing(wady_stream.buffer), 0);
    resume_wady_stream();
    resume_wady_stream();
    EXPECT_EQ(wady_stream.wady_playing, WADY_PLAYING);
    EXPECT_EQ(stream_buffer_playing(wady_stream.buffer), 1);

    // At 20 a frame, 49 frames reach 980 and leave the stream active. The 50th frame reaches 1000,
    // stops the stream and clears the counter.
    start_wady_fade(20);
    run_frames(49);
    EXPECT_TRUE(wady_stream.active);
    run_frames(1);
    EXPECT_FALSE(wady_stream.active);
    EXPECT_EQ(wady_stream.fade_counter, 0);
    EXPECT_EQ(wady_stream.wady_playing, WADY_STOPPED);

    // The largest step a script can give ends the fade in its first frame.
    ASSERT_EQ(open_wady_stream(archive(w), 100), 0);
    start_wady_fade(INT32_MAX);
    run_frames(1);
    EXPECT_FALSE(wady_stream.active);
    EXPECT_EQ(wady_stream.fade_counter, 0);
}

TEST_F(WadyStreamTest, BadStreamsAreRefused) {
    Wady good;
    good.data = some_data(3000);
    const std::string path = archive(good);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"wrong magic",
         [] {
             auto b = wady_bytes(Wady{});
             b[0] = 'X';
             return b;
         }()},
        {"short header",
         [] {
             // 40 bytes is short of the 48-byte header.
             auto b = wady_bytes(Wady{});
             b.resize(40);
             return b;
         }()},
        {"three channels",
         [] {
             Wady w;
             w.channels = 3;
             w.data = some_data(90);
             return wady_bytes(w);
         }()},
        {"rate too high",
         [] {
             Wady w;
             w.rate = 96000;
             w.data = some_data(90);
             return wady_bytes(w);
         }()},
    };
    for (const Case& c : cases) {
        dir.write("bad.vsk", c.bytes);
        EXPECT_EQ(open_wady_stream(dir.file("bad.vsk"), 0), 1) << c.what;
        EXPECT_FALSE(wady_stream.active) << c.what;
    }
    EXPECT_EQ(open_wady_stream(dir.file("none.vsk"), 0), 1);
    EXPECT_EQ(open_wady_stream(path, 5000), 1);  // past the file's end

    // A data length beyond the file plays what the file holds.
    Wady long_one;
    long_one.data = some_data(3000);
    // The stated length is far beyond the file. data_length is expected to equal the 3000 bytes
    // that follow the header, and that piece plays once.
    long_one.stated_length = 0x7FFFFFF0;
    dir.write("long.vsk", wady_bytes(long_one));
    ASSERT_EQ(open_wady_stream(dir.file("long.vsk"), 0), 0);
    EXPECT_EQ(wady_stream.data_length, 3000u);
    EXPECT_TRUE(wady_stream.plays_once);
    stop_wady_stream();

    // Nothing without the music output.
    sound_channels.sound_ready = false;
    EXPECT_EQ(open_wady_stream(path, 100), 1);
}

}  // namespace
}  // namespace vesk
