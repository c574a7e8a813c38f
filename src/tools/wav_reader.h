// Reads the 16-bit PCM of a WAV file, the music a game maker brings, for the WADY writer.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace vesk {

// A WAV file the WADY writer cannot take; the message says what is wrong with it.
struct WavError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct WavSound {
    std::vector<int16_t> samples;  // interleaved frames
    int channels = 0;              // 1 or 2
    int rate = 0;                  // 1 to WADY_MAX_RATE samples a second
};

// The samples of a RIFF WAVE file: its chunks in any order, one "fmt " and one "data",
// 16-bit PCM (plain or in the extensible format), mono or stereo, at a rate WADY music plays.
// Anything else throws WavError.
WavSound read_wav(std::span<const uint8_t> bytes);

}  // namespace vesk
