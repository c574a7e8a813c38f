// PNG pictures through libpng, for the tools: read into and written from 32-bit soft images.
#pragma once

#include <string_view>

namespace vesk {

// Reads a PNG file (engine path) into a new 32-bit soft image (B, G, R, A, not premultiplied).
// -1 when the file cannot be read or is not a PNG the library accepts.
int load_png_soft_image(std::string_view path);

// Writes a 32-bit soft image as an RGBA PNG file (engine path). 0 or -1.
int save_soft_image_png(std::string_view path, int soft_image);

}  // namespace vesk
