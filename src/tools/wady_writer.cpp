/*
 * Turns interleaved 16-bit PCM into a WADY sound: a 48-byte header followed by one code byte per
 * sample. For each sample the encoder tries all 256 byte values against a running per-channel
 * predictor and keeps the closest. It then advances the predictor exactly as the decoder would.
 * The predictors held at the loop frame are saved into the header, and a multiplier of 0 is
 * replaced by one derived from the steepest slope in the source.
 */
#include "tools/wady_writer.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "scene/wady_stream.h"

namespace vesk {

namespace {

// Little-endian: low byte first. Only the low 16 bits of `v` are written.
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Little-endian 32-bit as two 16-bit halves, low half first.
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// What the decoder makes of byte `b` after `p`, wrapping to 16 bits as it does.
int16_t decoded(uint8_t b, int16_t p, int multiplier, const int* steps) {
    // High-bit bytes are absolute values in steps of 512: 0x80 gives 0, 0xBF gives 32256, 0xC0
    // wraps to -32768, 0xFF to -512.
    if (b & 0x80) return static_cast<int16_t>(static_cast<uint16_t>((b * 512) & 0xFFFF));
    // Bytes 0-127 index `steps` and add the scaled step to the predictor; the sum wraps to 16 bits
    // rather than saturating.
    return static_cast<int16_t>(static_cast<uint16_t>(p + multiplier * steps[b]));
}

// Largest absolute change between a sample and the previous one of its own channel, with the first
// frame measured from 0. It is rounded up to thousands and clamped to a byte, so 2500 gives 3 and
// a silent sound gives 1.
int smallest_multiplier(const std::vector<int16_t>& samples, int channels) {
    int steepest = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const int before = i >= static_cast<size_t>(channels) ? samples[i - channels] : 0;
        steepest = std::max(steepest, std::abs(samples[i] - before));
    }
    return std::clamp((steepest + 999) / 1000, 1, 255);
}

}  // namespace

std::vector<uint8_t> encode_wady(const std::vector<int16_t>& samples, int channels, int rate,
                                 uint32_t loop_frame, int multiplier) {
    if (channels < 1 || channels > 2 || rate < 1 || rate > WADY_MAX_RATE)
        throw std::invalid_argument("WADY sounds are mono or stereo at up to 44100 Hz");
    if (samples.size() % static_cast<size_t>(channels) != 0)
        throw std::invalid_argument("WADY samples must be whole frames");
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    // Keeps the data size plus the 48 header bytes within 32 bits. With no frames, any loop frame
    // passes.
    if (samples.size() > 0xFFFFFFFFu - 48 || (frames > 0 && loop_frame >= frames))
        throw std::invalid_argument("WADY loop point beyond the data");
    if (multiplier < 0 || multiplier > 255)
        throw std::invalid_argument("WADY multiplier is one byte");
    if (multiplier == 0) multiplier = smallest_multiplier(samples, channels);

    // Mirrors the table so that bytes 0-63 step up and bytes 64-127 step down by the same amounts,
    // matching how `decoded` indexes it.
    int steps[128];
    for (int i = 0; i < 64; ++i) {
        steps[i] = WADY_DELTA_STEPS[i];
        steps[64 + i] = -WADY_DELTA_STEPS[i];
    }

    std::vector<uint8_t> data(samples.size());
    // Per-channel predictors start at 0, as the decoder's do; the second stays 0 for mono.
    int16_t p[2] = {0, 0};
    int16_t at_loop[2] = {0, 0};
    for (size_t f = 0; f < frames; ++f) {
        // Captured before the loop frame is encoded, so these are the predictors the decoder holds
        // when it jumps back. Because the loop frame is checked to be below the frame count, this
        // runs exactly once whenever there are frames.
        if (f == loop_frame) std::copy(p, p + 2, at_loop);
        for (int ch = 0; ch < channels; ++ch) {
            const size_t i = f * static_cast<size_t>(channels) + static_cast<size_t>(ch);
            const int want = samples[i];
            int best = 0;
            int best_error = 1 << 30;
            // Exhaustive search; the strict `<` keeps the lowest byte among ties. The error is
            // taken on the wrapped value the decoder really produces.
            for (int b = 0; b < 256; ++b) {
                const int error =
                    std::abs(decoded(static_cast<uint8_t>(b), p[ch], multiplier, steps) - want);
                if (error < best_error) {
                    best = b;
                    best_error = error;
                }
            }
            data[i] = static_cast<uint8_t>(best);
            // Advances from the chosen byte's decoded value, not the source sample.
            p[ch] = decoded(data[i], p[ch], multiplier, steps);
        }
    }

    const uint32_t c = static_cast<uint32_t>(channels);
    const uint32_t r = static_cast<uint32_t>(rate);
    // Magic, a zero byte, then the multiplier byte.
    std::vector<uint8_t> out = {'W', 'A', 'D', 'Y', 0, static_cast<uint8_t>(multiplier)};
    put16(out, c);
    put32(out, r);
    // Data length in bytes, which equals the sample count.
    put32(out, static_cast<uint32_t>(data.size()));
    put32(out, 0);
    put32(out, 0);
    // Loop point counted in samples rather than frames.
    put32(out, loop_frame * c);
    // Saved predictors as unsigned 16-bit values; the second is 0 for mono.
    put16(out, static_cast<uint16_t>(at_loop[0]));
    put16(out, static_cast<uint16_t>(at_loop[1]));
    // The PCM format the decoded sound is played in.
    put16(out, 1);
    put16(out, c);
    put32(out, r);
    // Byte rate and block align for 16-bit samples: stereo at 44100 Hz gives 176400 and 4.
    put32(out, r * 2 * c);
    put16(out, 2 * c);
    put16(out, 16);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace vesk
