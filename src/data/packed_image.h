// The engine's packed picture format: a 16-byte header, then LZ code under which lie an
// optional run-length stage and an optional per-byte-lane delta stage, over B, G, R, A pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vesk {

class File;

constexpr size_t kPackedHeaderSize = 16;
constexpr uint8_t kPackedRunLength = 0x40;  // header byte 2
constexpr uint8_t kPackedDelta = 0x80;
// Pictures whose pixel data would pass this are refused (decoded to nothing).
constexpr uint64_t kMaxPackedPixelBytes = 256ull << 20;

// Reads one packed picture from the stream's position (16 + P bytes) and returns a new soft
// image owned by the caller, or -1 when the header or the code is bad. Throws ReadError when
// the stream ends before the header or the code.
int decode_packed_image(File& stream);

// The same from memory: `data` starts at the header; -1 also when it ends too early.
int decode_packed_image(const uint8_t* data, size_t size);

// Width and height from a 16-byte header; false when it is refused (bytes per pixel not 4,
// a side of 0 or over the soft-image limit, sizes over the cap or no code could reach).
bool read_packed_header(const uint8_t* header, int& width, int& height);

// The decoding itself, into `pixels` (room for width x height x 4 bytes). False for a
// refused header or malformed code; nothing outside a buffer is read or written.
bool decode_packed_pixels(const uint8_t* header, const uint8_t* code, size_t code_size,
                          uint8_t* pixels);

// Packs B, G, R, A pixels (pitch width x 4). `stages` picks the stage flags; -1 chooses
// them by trying every combination on the picture or, for a large one, on bands of its rows
// (the run-length stage only when it pays). Up to `workers` threads share the work; the
// bytes are the same however many there are. Width and height must be 1-65535.
std::vector<uint8_t> encode_packed_image(const uint8_t* pixels, int width, int height,
                                         int stages = -1, int workers = 1);
// The same, packing in the pixel buffer itself where the delta stage would copy it: the
// buffer's bytes are left unspecified.
std::vector<uint8_t> encode_packed_image(std::vector<uint8_t>&& pixels, int width, int height,
                                         int stages = -1, int workers = 1);

// The LZ stage alone, as the encoder writes it (exposed for tests).
std::vector<uint8_t> encode_lz(const uint8_t* data, size_t size);

// Writes a soft image as a 32-bit BMP file: the plain 40-byte header, rows bottom-up, each
// pixel's fourth byte the image's alpha (which that header gives no meaning, so viewers show
// the picture opaque). 0 on success, -1 when the handle is not a 32-bit soft image or the
// file cannot be written.
int save_soft_image_as_bmp(std::string_view path, int soft_image);

}  // namespace vesk
