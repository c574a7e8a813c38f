// PNG files written through libpng: 32-bit soft images for the tools, and the screen's pixels
// for screenshots. The reader is platform/png_reader/png_reader.h, which only the tools link.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

// Writes a 32-bit soft image as an RGBA PNG file (engine path). 0 or -1.
int save_soft_image_png(std::string_view path, int soft_image);

// Writes pixels of 0x00RRGGBB (pitch = width) as an 8-bit RGB PNG file at an OS path, as the
// screenshots are kept. 0 or -1.
int save_xrgb_pixels_png(std::string_view os_path, const uint32_t* pixels, int width, int height);

}  // namespace vesk
