// Encodes 16-bit PCM as a WADY sound, the streamed music's one-byte-per-sample format: used
// by the game maker's tools and tests.
#pragma once

#include <cstdint>
#include <vector>

namespace vesk {

// The whole WADY sound (48-byte header and data) of `samples`, interleaved frames of
// `channels` (1 or 2) at `rate` (1-44100) samples a second. Each byte is the step or absolute
// value that brings the decoder's own predictor nearest the source sample, so the error never
// builds up. Playing on past the end goes back to frame `loop_frame` (below the frame count),
// with the predictors the decoder has there. `multiplier` 0 takes the smallest that lets the
// largest step follow the steepest slope. Throws std::invalid_argument for a bad format.
std::vector<uint8_t> encode_wady(const std::vector<int16_t>& samples, int channels, int rate,
                                 uint32_t loop_frame = 0, int multiplier = 0);

}  // namespace vesk
