/*
 * Writes PNG files in two ways, and each builds the whole file in memory before one atomic write,
 * returning 0 or -1. save_soft_image_png hands a 32-bit BGRA soft image to libpng's simplified
 * API. save_xrgb_pixels_png drives libpng's low-level writer through a callback that appends to a
 * vector, turning each 0x00RRGGBB pixel into three RGB bytes one row at a time.
 */
#include "platform/png_image.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/soft_image.h"

namespace vesk {

int save_soft_image_png(std::string_view path, int soft_image) {
    int width = 0;
    int height = 0;
    // Any other format is refused, so the pixels can be passed as rows of width * 4 bytes.
    if (dxlib_get_soft_image_size(soft_image, &width, &height) < 0 ||
        dxlib_get_soft_image_format(soft_image) != static_cast<int>(PixelFormat::bgra))
        return -1;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    const uint8_t* pixels = dxlib_get_soft_image_pixels(soft_image);
    // With a null buffer this call only stores the needed byte count in `size`; the second call
    // fills the vector of that size.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels, width * 4, nullptr)) return -1;
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, pixels, width * 4, nullptr))
        return -1;
    return write_file_atomic(path, out.data(), size) ? 0 : -1;
}

int save_xrgb_pixels_png(std::string_view os_path, const uint32_t* pixels, int width, int height) {
    // Made in memory and written in one step, so a failed write leaves no cut picture.
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    volatile bool ok = false;  // survives a longjmp out of libpng
    // setjmp returns nonzero when libpng reports an error and jumps back here, skipping the rest
    // with ok still false.
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, png_size_t size) {
                auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                bytes->insert(bytes->end(), data, data + size);
            },
            [](png_structp) {});
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            const uint32_t* src = &pixels[static_cast<size_t>(y) * width];
            for (int x = 0; x < width; ++x) {
                // For 0x00123456 the row gets 0x12, 0x34, 0x56; the top byte is dropped.
                row[x * 3] = static_cast<uint8_t>(src[x] >> 16);
                row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
                row[x * 3 + 2] = static_cast<uint8_t>(src[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    // Runs on every path, including after a jump out of libpng, freeing whichever structs were
    // made.
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return ok && write_os_file_atomic(std::string(os_path), out.data(), out.size()) ? 0 : -1;
}

}  // namespace vesk
