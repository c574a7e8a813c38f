/*
 * Checks the WADY encoder and the WAV-to-WADY conversion against the engine's own decoder and
 * stream. Headers are read back from fixed offsets: multiplier at byte 5, channels at 6, rate at
 * 8, sample count at 12, loop offset at 24, loop predictors at 28 and 30, a PCM format record from
 * 32, then one byte per sample from 48. Encoded data is decoded from the start and again from the
 * loop point. Converted files are opened as a stream and read back, and failed conversions must
 * give an exact message and leave any old output as it was.
 */
#include "tools/wady_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/kit.h"
#include "platform/sound.h"
#include "scene/sound.h"
#include "scene/wady_stream.h"
#include "test_support.h"
#include "tools/build_tool.h"
#include "wav_fixture.h"

namespace vesk {
namespace {

// Reads a little-endian 32-bit value. The top byte is widened to uint32_t before its shift,
// because a promoted int shifted left by 24 would overflow for bytes of 0x80 and above.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Reads a little-endian 16-bit value as signed, so the predictors at 28 and 30 come back negative
// when their top bit is set; bytes 0xFF 0xFF give -1.
int16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>(b[at] | b[at + 1] << 8);
}

// Two tones per channel, the second channel a fifth above the first and quieter.
std::vector<int16_t> tone(int channels, int rate, int frames, double hz, double amplitude) {
    std::vector<int16_t> s;
    // Samples are interleaved frame by frame, and every channel after the first takes the 1.5 and
    // 0.6 factors. The 6π·h·t term is the third harmonic. With weights 0.8 and 0.2 the peak stays
    // within `amplitude`, so an amplitude of 30000 still fits an int16_t.
    for (int f = 0; f < frames; ++f)
        for (int ch = 0; ch < channels; ++ch) {
            const double t = static_cast<double>(f) / rate;
            const double h = hz * (ch == 0 ? 1.0 : 1.5);
            const double a = amplitude * (ch == 0 ? 1.0 : 0.6);
            s.push_back(static_cast<int16_t>(std::lround(
                a * (0.8 * std::sin(2 * M_PI * h * t) + 0.2 * std::sin(6 * M_PI * h * t)))));
        }
    return s;
}

// Every decoded sample within a twentieth of the amplitude, and better than 34 dB overall.
void expect_close_to(const std::vector<int16_t>& source, const std::vector<int16_t>& played,
                     double amplitude) {
    // Only the first source.size() samples are compared, so the decoded vector may run longer but
    // never shorter.
    ASSERT_GE(played.size(), source.size());
    double error_power = 0;
    double signal_power = 0;
    int worst = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        const int e = played[i] - source[i];
        worst = std::max(worst, std::abs(e));
        error_power += double(e) * e;
        signal_power += double(source[i]) * source[i];
    }
    // With amplitude 12000 the worst sample must miss by under 600. An error power under a 2500th
    // of the signal power is a signal-to-noise ratio above 10·log10(2500), about 33.98 dB.
    EXPECT_LT(worst, amplitude / 20);
    EXPECT_LT(error_power, signal_power / 2500);
}

// Base fixture; the WAV tests below derive from it and keep its set-up.
class WadyWriterTest : public ::testing::Test {
  protected:
    // Each test starts in headless mode from fresh copies of the globals the engine shares with
    // these tests, and stops at once if the sound set-up does not report ready.
    void SetUp() override {
        kit_state.headless = true;
        reset_sound_mixer();
        sound_channels = SoundChannels();
        wady_stream = WadyStream();
        init_direct_sound();  // builds the decoder's delta table
        ASSERT_TRUE(sound_channels.sound_ready);
    }
    void TearDown() override { reset_sound_mixer(); }

    // The data decoded from `from_byte` on with the given starting predictors.
    static std::vector<int16_t> decode(const std::vector<uint8_t>& wady, size_t from_byte,
                                       int16_t p0, int16_t p1) {
        const int channels = le16(wady, 6);
        // The header's count at 12 is in samples, and each sample takes one encoded byte, so
        // starting at the loop byte leaves that many fewer to decode; the output holds one int16_t
        // per byte.
        const size_t bytes = le32(wady, 12) - from_byte;
        std::vector<int16_t> out(bytes);
        // The starting predictors go through the shared wady_stream, so they must be set before
        // the decoder is called.
        wady_stream.predictors[0] = p0;
        wady_stream.predictors[1] = p1;
        // Data starts after the 48-byte header, byte 5 is the multiplier, and the frame count is
        // bytes over channels; 44100 stereo bytes give 22050 frames.
        decode_wady_samples(wady.data() + 48 + from_byte, out.data(),
                            static_cast<int>(bytes / channels), wady[5], channels);
        return out;
    }
};

TEST_F(WadyWriterTest, DecodesCloseToTheSourceAndLoopsSeamlessly) {
    // The cases vary channels, rate and length. The loop frame runs from 0 to the last frame (7999
    // of 8000) and to frame 1 of a stereo file, and one case fixes the multiplier at 1.
    struct Case {
        int channels, rate, frames;
        double hz, amplitude;
        uint32_t loop_frame;
        int multiplier;  // 0: chosen by the encoder
    } cases[] = {
        {1, 11025, 3 * 11025, 440, 12000, 0, 0},
        {2, 22050, 22050, 330, 20000, 5000, 0},
        {1, 22050, 8000, 200, 4000, 7999, 1},
        {2, 8000, 8000, 600, 30000, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.rate << " Hz");
        const std::vector<int16_t> source = tone(c.channels, c.rate, c.frames, c.hz, c.amplitude);
        const std::vector<uint8_t> w =
            encode_wady(source, c.channels, c.rate, c.loop_frame, c.multiplier);

        // One encoded byte per sample after a 48-byte header, so 3 seconds of mono at 11025 Hz
        // give 48 + 33075 bytes.
        ASSERT_EQ(w.size(), 48 + source.size());
        EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "WADY");
        if (c.multiplier != 0) {
            EXPECT_EQ(w[5], c.multiplier);
        }
        EXPECT_EQ(le16(w, 6), c.channels);
        EXPECT_EQ(le32(w, 8), static_cast<uint32_t>(c.rate));
        EXPECT_EQ(le32(w, 12), source.size());
        // The loop point is stored as a sample offset, frames times channels. Frame 5000 of a
        // stereo file is at 10000, which is also its byte offset in the data.
        EXPECT_EQ(le32(w, 24), c.loop_frame * c.channels);
        // The PCM format record: 16-bit samples of the same rate and channels.
        EXPECT_EQ(le16(w, 32), 1);
        EXPECT_EQ(le16(w, 34), c.channels);
        EXPECT_EQ(le32(w, 36), static_cast<uint32_t>(c.rate));
        // Bytes per second: 22050 Hz stereo gives 22050 × 2 × 2 = 88200, with a block align of 4.
        EXPECT_EQ(le32(w, 40), static_cast<uint32_t>(c.rate * 2 * c.channels));
        EXPECT_EQ(le16(w, 44), 2 * c.channels);
        EXPECT_EQ(le16(w, 46), 16);

        // Decoding from the start with both predictors at zero is the first pass through the file.
        const std::vector<int16_t> played = decode(w, 0, 0, 0);
        // Tracking the decoder keeps every sample near its source, to the end.
        expect_close_to(source, played, c.amplitude);

        // From the loop point with the header's predictors the data plays as the first pass.
        const size_t loop_byte = le32(w, 24);
        const std::vector<int16_t> again = decode(w, loop_byte, le16(w, 28), le16(w, 30));
        // The loop pass must match the first pass exactly, not just closely, from the loop byte to
        // the end. `again` is shorter by the loop byte, so the comparison runs over its length
        // only.
        EXPECT_TRUE(std::equal(again.begin(), again.end(), played.begin() + loop_byte));
    }
}

TEST_F(WadyWriterTest, RefusesWhatTheStreamCannotPlay) {
    // Three samples are refused as three channels, as stereo (a frame and a half) and at 48000 Hz.
    // A loop frame must lie inside the sound, so frame 3 of 3 is refused and frame 2, the last, is
    // taken.
    const std::vector<int16_t> three = {1, 2, 3};
    EXPECT_THROW(encode_wady(three, 3, 22050), std::invalid_argument);
    EXPECT_THROW(encode_wady(three, 2, 22050), std::invalid_argument);  // half a frame
    EXPECT_THROW(encode_wady(three, 1, 48000), std::invalid_argument);
    EXPECT_THROW(encode_wady(three, 1, 22050, 3), std::invalid_argument);
    EXPECT_NO_THROW(encode_wady(three, 1, 22050, 2));
}

// --- WAV files made into WADY music by the build tool ---

using Bytes = std::vector<uint8_t>;
using test::riff_chunk;
using test::wav_file;
using test::wav_fmt_body;
using test::wav_pcm_body;

// Converts WAV files with the build tool's function and checks each result by opening it as the
// engine's stream.
class WavToWadyTest : public WadyWriterTest {
  protected:
    void TearDown() override {
        // The stream is stopped before the parent resets the mixer, so a test that fails midway
        // leaves no stream open for the next.
        stop_wady_stream();
        WadyWriterTest::TearDown();
    }

    // The first `count` samples of the engine's stream buffer after opening `path`.
    static std::vector<int16_t> streamed(const std::string& path, size_t count) {
        // Offset 0 opens the stream from its start, and 0 is the success result.
        EXPECT_EQ(open_wady_stream(path, 0), 0);
        const WadyStream& w = wady_stream;
        uint8_t *p1, *p2;
        int n1, n2;
        // Locks 4 × chunk bytes from the buffer's start and reads only the first region, pairing
        // little-endian bytes into samples. If fewer than `count` samples arrive there, the
        // caller's size check fails.
        EXPECT_EQ(lock_stream_buffer(w.buffer, 0, 4 * w.chunk, &p1, &n1, &p2, &n2), 0);
        std::vector<int16_t> s;
        for (int i = 0; i + 1 < n1 && s.size() < count; i += 2)
            s.push_back(static_cast<int16_t>(p1[i] | p1[i + 1] << 8));
        unlock_stream_buffer(w.buffer);
        return s;
    }

    // A temporary folder for the input WAV and the output WADY, one for each test.
    test::TempDir dir;
};

// What a WAV file holds, in whatever chunk order and form it comes, streams back close to
// its samples.
TEST_F(WavToWadyTest, StreamsBackCloseToTheWavSamples) {
    struct Case {
        const char* what;
        int channels, rate, frames;
        double amplitude;
        // Layout 0 is plain. Layout 1 puts data first, after an odd-sized LIST padded to 6 bytes,
        // then a fact chunk, with fmt last. Layout 2 uses the extensible fmt with a RIFF size of
        // 0. Any other value leaves the last chunk unpadded and adds bytes past the RIFF's stated
        // end.
        int layout;
    } cases[] = {
        {"mono, fmt then data", 1, 22050, 33075, 12000, 0},
        {"stereo at 44100 Hz, data first, odd LIST chunk", 2, 44100, 88200, 30000, 1},
        {"extensible, RIFF size never filled in", 2, 11025, 20000, 8000, 2},
        {"mono at 8000 Hz, unpadded last chunk, bytes after the RIFF", 1, 8000, 9000, 20000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int16_t> source = tone(c.channels, c.rate, c.frames, 440, c.amplitude);
        const Bytes fmt = riff_chunk("fmt ", wav_fmt_body(1, c.channels, c.rate));
        const Bytes data = riff_chunk("data", wav_pcm_body(source));
        Bytes wav;
        switch (c.layout) {
            case 0:
                wav = wav_file({fmt, data});
                break;
            case 1:
                wav = wav_file({riff_chunk("LIST", {'I', 'N', 'F', 'O', 'x'}), data,
                                riff_chunk("fact", {1, 2, 3, 4}), fmt});
                break;
            case 2:
                wav = wav_file(
                    {riff_chunk("fmt ", test::wav_extensible_fmt_body(c.channels, c.rate)), data},
                    0);
                break;
            default: {
                wav = wav_file({fmt, data, riff_chunk("note", {'a', 'b', 'c'}, false)});
                // These trailing bytes read like a 'junk' chunk header stating 0xFFFFFFFF bytes,
                // and the conversion must still succeed.
                const Bytes after = {'j', 'u', 'n', 'k', 0xFF, 0xFF, 0xFF, 0xFF};
                wav.insert(wav.end(), after.begin(), after.end());
                break;
            }
        }
        dir.write("in.wav", wav);
        std::string error;
        // On failure the message is filled into `error` and shown with the failed assertion.
        ASSERT_TRUE(make_wady_file(dir.file("in.wav"), dir.file("out.wady"), error)) << error;

        const std::vector<int16_t> played = streamed(dir.file("out.wady"), source.size());
        EXPECT_EQ(wady_stream.channels, c.channels);
        EXPECT_EQ(wady_stream.rate, c.rate);
        // data_length counts samples; 88200 stereo frames give 176400.
        EXPECT_EQ(wady_stream.data_length, source.size());
        ASSERT_EQ(played.size(), source.size());
        expect_close_to(source, played, c.amplitude);
        // Stopped here so the next case opens the same output path afresh.
        stop_wady_stream();
    }
}

// A WAV the writer cannot take is named with what is wrong, and nothing is written.
TEST_F(WavToWadyTest, RefusesOtherWavFilesSayingWhy) {
    const std::vector<int16_t> some = {100, -100, 200, -200};
    const Bytes fmt = riff_chunk("fmt ", wav_fmt_body(1, 2, 22050));
    const Bytes data = riff_chunk("data", wav_pcm_body(some));
    // Dropping 3 bytes leaves 5 of the 8 data bytes that the header states (four samples of two
    // bytes).
    Bytes cut = wav_file({fmt, data});
    cut.resize(cut.size() - 3);
    // An empty LIST whose size field is set to 0xFFFFFFFF. After it come only the fmt chunk (8 +
    // 16 bytes) and the data chunk (8 + 8), which makes the 40 in the message.
    Bytes huge_list = riff_chunk("LIST", {});
    huge_list[4] = huge_list[5] = huge_list[6] = huge_list[7] = 0xFF;
    Bytes short_extensible = test::wav_extensible_fmt_body(2, 22050);
    // Cut to the 16-byte plain record plus its 2-byte extension size, short of the 40 bytes an
    // extensible record takes.
    short_extensible.resize(18);
    Bytes odd_guid = test::wav_extensible_fmt_body(2, 22050);
    // Flipping the last bit of the GUID tail makes the sub-format unknown.
    odd_guid.back() ^= 1;
    const std::string kWant = "WADY music is made from 16-bit PCM";
    // Messages are checked word for word. The first two cases are an empty file and a file that
    // starts with another format's signature.
    struct Case {
        Bytes wav;
        std::string message;
    } cases[] = {
        {{}, "not a WAV file (no RIFF WAVE header)"},
        {Bytes{'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0},
         "not a WAV file (no RIFF WAVE header)"},
        {wav_file({data}), "no 'fmt ' chunk"},
        {wav_file({fmt}), "no 'data' chunk"},
        {wav_file({fmt, data, data}), "more than one 'data' chunk"},
        {wav_file({fmt, fmt, data}), "more than one 'fmt ' chunk"},
        {cut, "the 'data' chunk states 8 bytes but only 5 follow: the file is cut short"},
        {wav_file({huge_list, fmt, data}),
         "the 'LIST' chunk states 4294967295 bytes but only 40 follow: the file is cut short"},
        {wav_file({riff_chunk("fmt ", Bytes(14, 1)), data}),
         "the 'fmt ' chunk is 14 bytes, under 16"},
        {wav_file({riff_chunk("fmt ", wav_fmt_body(3, 2, 22050, 32)), data}),
         "sample format 3 (floating point), not PCM: " + kWant},
        {wav_file({riff_chunk("fmt ", wav_fmt_body(0x55, 2, 22050)), data}),
         "sample format 85 (MP3), not PCM: " + kWant},
        {wav_file({riff_chunk("fmt ", wav_fmt_body(1, 2, 22050, 24)), data}),
         "24-bit samples: " + kWant},
        {wav_file({riff_chunk("fmt ", wav_fmt_body(1, 2, 22050, 8)), data}),
         "8-bit samples: " + kWant},
        {wav_file({riff_chunk("fmt ", wav_fmt_body(1, 6, 22050)), data}),
         "6 channels: WADY music is mono or stereo"},
        {wav_file({riff_chunk("fmt ", wav_fmt_body(1, 0, 22050)), data}),
         "0 channels: WADY music is mono or stereo"},
        {wav_file({riff_chunk("fmt ", wav_fmt_body(1, 2, 48000)), data}),
         "sample rate 48000 Hz: WADY music plays at 1 to 44100 Hz"},
        {wav_file({riff_chunk("fmt ", wav_fmt_body(1, 2, 0)), data}),
         "sample rate 0 Hz: WADY music plays at 1 to 44100 Hz"},
        {wav_file({riff_chunk("fmt ", wav_fmt_body(1, 1, 0xFFFFFFFF)), data}),
         "sample rate 4294967295 Hz: WADY music plays at 1 to 44100 Hz"},
        {wav_file({riff_chunk("fmt ", wav_fmt_body(1, 2, 22050, 16, 2)), data}),
         "block align 2, where 16-bit stereo takes 4"},
        {wav_file({riff_chunk("fmt ", wav_fmt_body(1, 1, 22050, 16, 3)), data}),
         "block align 3, where 16-bit mono takes 2"},
        {wav_file({fmt, riff_chunk("data", {})}), "the 'data' chunk holds no samples"},
        {wav_file({fmt, riff_chunk("data", wav_pcm_body({1, 2, 3}))}),
         "the 'data' chunk's 6 bytes end inside a frame of 4"},
        {wav_file({riff_chunk("fmt ", test::wav_extensible_fmt_body(2, 22050, 3)), data}),
         "sample format 3 (floating point), not PCM: " + kWant},
        {wav_file({riff_chunk("fmt ", short_extensible), data}),
         "the extensible 'fmt ' chunk is 18 bytes, under 40"},
        {wav_file({riff_chunk("fmt ", odd_guid), data}),
         "an extensible format of unknown kind: " + kWant},
    };
    const std::string in = dir.file("in.wav");
    const std::string out = dir.file("out.wady");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        dir.write("in.wav", c.wav);
        // The output is seeded with "old" so each refusal can be seen to leave it untouched.
        dir.write("out.wady", "old");
        std::string error;
        EXPECT_FALSE(make_wady_file(in, out, error));
        // Each message is prefixed with the input path and a colon.
        EXPECT_EQ(error, in + ": " + c.message);
        std::string kept;
        ASSERT_TRUE(read_whole_file(out, kept));
        EXPECT_EQ(kept, "old");
    }

    std::string error;
    // A missing input fails with "cannot read" under its own path.
    EXPECT_FALSE(make_wady_file(dir.file("none.wav"), out, error));
    EXPECT_EQ(error, dir.file("none.wav") + ": cannot read");
}

TEST_F(WavToWadyTest, TheBuildToolCommand) {
    const std::vector<int16_t> source = tone(1, 11025, 11025, 300, 10000);
    dir.write("in.wav", wav_file({riff_chunk("fmt ", wav_fmt_body(1, 1, 11025)),
                                  riff_chunk("data", wav_pcm_body(source))}));
    const std::string err = dir.file("err.txt");
    // Runs the vesk-build executable through the shell, quoting paths in single quotes and sending
    // standard error to a file.
    ASSERT_EQ(test::run_tool("vesk-build", "wady '" + dir.file("in.wav") + "' '" +
                                               dir.file("out.wady") + "' 2>'" + err + "'"),
              0);
    Bytes written;
    ASSERT_TRUE(read_whole_file(dir.file("out.wady"), written));
    // The tool's output matches encode_wady given only samples, channels and rate, so the command
    // uses the default loop frame and multiplier.
    EXPECT_EQ(written, encode_wady(source, 1, 11025));

    dir.write("in.wav", wav_file({riff_chunk("fmt ", wav_fmt_body(1, 1, 48000)),
                                  riff_chunk("data", wav_pcm_body(source))}));
    EXPECT_EQ(test::run_tool("vesk-build", "wady '" + dir.file("in.wav") + "' '" +
                                               dir.file("b.wady") + "' 2>'" + err + "'"),
              1);
    std::string text;
    ASSERT_TRUE(read_whole_file(err, text));
    // On failure the tool writes the same message, prefixed with "vesk-build: " and ending in a
    // newline, exits with 1, and creates no output.
    EXPECT_EQ(text, "vesk-build: " + dir.file("in.wav") +
                        ": sample rate 48000 Hz: WADY music plays at 1 to 44100 Hz\n");
    EXPECT_FALSE(file_exists(dir.file("b.wady")));
    // Leaving out the output path gives status 2, apart from the 1 of a refused file.
    EXPECT_EQ(test::run_tool("vesk-build", "wady '" + dir.file("in.wav") + "' 2>/dev/null"), 2);
}

// An output that is the input under any name would replace the WAV: refused, nothing written.
TEST_F(WavToWadyTest, RefusesAnOutputThatIsItsInput) {
    namespace fs = std::filesystem;
    const std::vector<int16_t> source = tone(1, 11025, 2000, 300, 10000);
    const Bytes wav = wav_file(
        {riff_chunk("fmt ", wav_fmt_body(1, 1, 11025)), riff_chunk("data", wav_pcm_body(source))});
    dir.write("in.wav", wav);
    // The sub folder must exist for the path through sub/.. to lead back to in.wav.
    fs::create_directory(dir.file("sub"));
    fs::create_hard_link(dir.file("in.wav"), dir.file("hard.wav"));
    // A relative link target is resolved from the link's folder, so soft.wady points at in.wav.
    fs::create_symlink("in.wav", dir.file("soft.wady"));
    const std::string in = dir.file("in.wav");
    const struct {
        const char* what;
        std::string out;
    } cases[] = {
        {"the same path", in},
        {"another spelling", dir.path() + "/sub/../././in.wav"},
        {"a hard link", dir.file("hard.wav")},
        {"a symbolic link", dir.file("soft.wady")},
    };
    const std::string err = dir.file("err.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // Each spelling is refused both by the function and by the tool. The message names the
        // output as it was given and the input as it was given.
        EXPECT_FALSE(make_wady_file(in, c.out, error));
        EXPECT_EQ(error, c.out + ": the output would replace the input " + in +
                             " (the same file); nothing written");
        EXPECT_EQ(test::run_tool("vesk-build", "wady '" + in + "' '" + c.out + "' 2>'" + err + "'"),
                  1);
        std::string said;
        ASSERT_TRUE(read_whole_file(err, said));
        EXPECT_EQ(said, "vesk-build: " + error + "\n");
        Bytes kept;
        ASSERT_TRUE(read_whole_file(in, kept));
        EXPECT_TRUE(kept == wav);
    }
    // The link must still be a link and the hard link still counted, so the refusals neither
    // replaced nor removed either path.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.file("soft.wady"))));
    EXPECT_EQ(fs::hard_link_count(in), 2u);
    // A copy of the WAV is another file.
    dir.write("copy.wav", wav);
    std::string error;
    // The copy has the same bytes but is another file: sameness is judged by file, not by content,
    // so writing over the copy is allowed.
    EXPECT_TRUE(make_wady_file(in, dir.file("copy.wav"), error)) << error;
}

// A WADY file that cannot be written whole is not written, and the message says why.
TEST_F(WavToWadyTest, AnOutputThatCannotBeWrittenKeepsTheOldOne) {
    const std::vector<int16_t> source = tone(1, 11025, 11025, 300, 10000);
    dir.write("in.wav", wav_file({riff_chunk("fmt ", wav_fmt_body(1, 1, 11025)),
                                  riff_chunk("data", wav_pcm_body(source))}));
    dir.write("out.wady", "old");
    std::string error;
    {
        // The size limit holds only inside this block. The 11073-byte output (48 + 11025) cannot
        // fit in 4000 bytes, so the write fails with the system's "File too large".
        test::FileSizeLimit full_disk(4000);
        EXPECT_FALSE(make_wady_file(dir.file("in.wav"), dir.file("out.wady"), error));
    }
    EXPECT_EQ(error, dir.file("out.wady") + ": cannot write: File too large");
    std::string kept;
    ASSERT_TRUE(read_whole_file(dir.file("out.wady"), kept));
    EXPECT_EQ(kept, "old");
    EXPECT_EQ(list_folder(dir.path()).size(), 2u);  // no temporary left
}

}  // namespace
}  // namespace vesk
