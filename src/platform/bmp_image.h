// Windows bitmap files read into 32-bit soft images and graphs.
#pragma once

#include <string_view>

namespace vesk {

// Reads a BMP file (engine path) into a new 32-bit soft image (B, G, R, A; alpha 255 unless
// the file carries an alpha mask). -1 when the file cannot be read or decoded.
int load_bmp_soft_image(std::string_view path);

// The kit's picture-file load: a new graph of the file's picture, or -1.
int dxlib_load_graph(std::string_view path);

}  // namespace vesk
