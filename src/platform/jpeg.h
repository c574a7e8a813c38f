// JPEG pictures through libjpeg-turbo. A JPEG the library rejects never ends the program: the
// error handler returns to the caller, which reports failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk {

// Decodes a JPEG into a new 32-bit soft image: B, G, R from the decoder, alpha 255. -1 when
// the data is not a JPEG the decoder accepts or the picture is too large for a soft image.
int decode_jpeg_soft_image(const uint8_t* data, size_t size);

// Encodes B, G, R, A pixels (pitch width x 4, alpha ignored) as a baseline JPEG. Used by the
// tools and the tests. False on failure.
bool encode_jpeg(const uint8_t* bgra, int width, int height, int quality,
                 std::vector<uint8_t>& out);

}  // namespace vesk
