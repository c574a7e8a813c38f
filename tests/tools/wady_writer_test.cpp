#include "tools/wady_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "platform/kit.h"
#include "platform/sound.h"
#include "scene/sound.h"
#include "scene/wady_stream.h"

namespace vesk {
namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
int16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>(b[at] | b[at + 1] << 8);
}

// Two tones per channel, the second channel a fifth above the first and quieter.
std::vector<int16_t> tone(int channels, int rate, int frames, double hz, double amplitude) {
    std::vector<int16_t> s;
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

class WadyWriterTest : public ::testing::Test {
  protected:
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
        const size_t bytes = le32(wady, 12) - from_byte;
        std::vector<int16_t> out(bytes);
        wady_stream.predictors[0] = p0;
        wady_stream.predictors[1] = p1;
        decode_wady_samples(wady.data() + 48 + from_byte, out.data(),
                            static_cast<int>(bytes / channels), wady[5], channels);
        return out;
    }
};

TEST_F(WadyWriterTest, DecodesCloseToTheSourceAndLoopsSeamlessly) {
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

        ASSERT_EQ(w.size(), 48 + source.size());
        EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "WADY");
        if (c.multiplier != 0) {
            EXPECT_EQ(w[5], c.multiplier);
        }
        EXPECT_EQ(le16(w, 6), c.channels);
        EXPECT_EQ(le32(w, 8), static_cast<uint32_t>(c.rate));
        EXPECT_EQ(le32(w, 12), source.size());
        EXPECT_EQ(le32(w, 24), c.loop_frame * c.channels);
        // The PCM format record: 16-bit samples of the same rate and channels.
        EXPECT_EQ(le16(w, 32), 1);
        EXPECT_EQ(le16(w, 34), c.channels);
        EXPECT_EQ(le32(w, 36), static_cast<uint32_t>(c.rate));
        EXPECT_EQ(le32(w, 40), static_cast<uint32_t>(c.rate * 2 * c.channels));
        EXPECT_EQ(le16(w, 44), 2 * c.channels);
        EXPECT_EQ(le16(w, 46), 16);

        const std::vector<int16_t> played = decode(w, 0, 0, 0);
        double error_power = 0;
        double signal_power = 0;
        int worst = 0;
        for (size_t i = 0; i < source.size(); ++i) {
            const int e = played[i] - source[i];
            worst = std::max(worst, std::abs(e));
            error_power += double(e) * e;
            signal_power += double(source[i]) * source[i];
        }
        // Tracking the decoder keeps every sample near its source, to the end.
        EXPECT_LT(worst, c.amplitude / 20);
        EXPECT_LT(error_power, signal_power / 2500);  // better than 34 dB

        // From the loop point with the header's predictors the data plays as the first pass.
        const size_t loop_byte = le32(w, 24);
        const std::vector<int16_t> again = decode(w, loop_byte, le16(w, 28), le16(w, 30));
        EXPECT_TRUE(std::equal(again.begin(), again.end(), played.begin() + loop_byte));
    }
}

TEST_F(WadyWriterTest, RefusesWhatTheStreamCannotPlay) {
    const std::vector<int16_t> three = {1, 2, 3};
    EXPECT_THROW(encode_wady(three, 3, 22050), std::invalid_argument);
    EXPECT_THROW(encode_wady(three, 2, 22050), std::invalid_argument);  // half a frame
    EXPECT_THROW(encode_wady(three, 1, 48000), std::invalid_argument);
    EXPECT_THROW(encode_wady(three, 1, 22050, 3), std::invalid_argument);
    EXPECT_NO_THROW(encode_wady(three, 1, 22050, 2));
}

}  // namespace
}  // namespace vesk
