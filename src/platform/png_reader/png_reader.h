// PNG pictures read for the tools, plain ones through a libdeflate fast path whose verdict is
// libpng's, the rest through libpng. Only the tools read PNGs: this is a library of its own
// (vesk_png_reader), which the game does not link.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vesk {

// The largest picture the engine takes: 16384 a side and 256 MiB of 32-bit pixels.
constexpr uint64_t kMaxPngPixelBytes = 256ull << 20;

// Reads a PNG file (engine path) into a new 32-bit soft image (B, G, R, A, not premultiplied).
// -1 when the file cannot be read or is not a PNG the library accepts, and when its header
// gives a picture larger than the engine takes, refused before anything is decoded; then
// `too_large`, when given, is set.
int load_png_soft_image(std::string_view path, bool* too_large = nullptr);

// The same into a plain buffer of B, G, R, A pixels (pitch width x 4), touching no soft
// image, so that any thread may call it. False when the file cannot be read, is not a PNG
// the library accepts or is larger than the engine takes (then `too_large`, when given, is set).
bool load_png_pixels(std::string_view path, std::vector<uint8_t>& pixels, int& width, int& height,
                     bool* too_large = nullptr);

}  // namespace vesk
