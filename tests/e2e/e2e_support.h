// Helpers of the end-to-end runs: the replay tool, screenshots against stored pictures, and
// the sound a run wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace vesk::test {

// A picture of one colour, `name`.png among the pictures of the game source in `dir`/src.
void solid_png(const TempDir& dir, const std::string& name, int w, int h, uint32_t rgb);

// vesk-replay with `arguments` (shell words, quoted by the caller); its exit status.
int replay(const std::string& arguments);
// A path as one shell word.
std::string quoted(const std::string& path);
// The whole file (a test failure when it cannot be read).
std::string read_text(const std::string& path);

// The part of a screenshot that is compared: a rectangle (w 0: the whole shot), then
// shrunk by averaging `scale` x `scale` blocks, so that stored pictures stay small.
struct ShotRegion {
    int x = 0, y = 0, w = 0, h = 0;
    int scale = 1;
};

// Compares the region of the PNG `shot` with tests/fixtures/e2e/NAME.png, every colour
// channel within `tolerance`. With VESK_UPDATE_FIXTURES set in the environment the stored
// picture is written instead. A mismatch leaves the cut shot in the build folder's
// e2e-failures/ for a look.
void expect_shot(const std::string& shot, const std::string& name, ShotRegion region = {},
                 int tolerance = 0);

// The BGRA pixels of a PNG (empty when it cannot be read).
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> bgra;
    uint32_t rgb(int x, int y) const;  // 0xRRGGBB
};
Picture load_picture(const std::string& path);

// A 16-bit PCM WAV file.
struct Wav {
    int rate = 0, channels = 0, bits = 0;
    std::vector<int16_t> samples;  // interleaved
    double seconds() const;
    // Root mean square of the samples from `from` to `to` seconds, on the 0-32767 scale.
    double rms(double from, double to) const;
};
// False when the file is no WAV of 16-bit PCM.
bool read_wav(const std::string& path, Wav& wav);

}  // namespace vesk::test
