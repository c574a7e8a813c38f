#include "platform/jpeg.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/soft_image.h"

namespace vesk {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void on_error(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void on_message(j_common_ptr) {}  // warnings stay quiet

constexpr uint64_t kMaxJpegPixelBytes = 256ull << 20;

// Each scan of a progressive picture goes over the whole picture, so a damaged file of a few
// kilobytes holding hundreds of scans of a large picture takes minutes to decode. Encoders
// write about ten; more than this is refused as damaged.
constexpr int kMaxJpegScans = 100;

void on_progress(j_common_ptr cinfo) {
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
        on_error(cinfo);
}

}  // namespace

int decode_jpeg_soft_image(const uint8_t* data, size_t size) {
    if (data == nullptr || size == 0) return -1;
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = on_error;
    err.pub.output_message = on_message;
    // Set before the jump point so a failure after it is made can free it.
    volatile int image = -1;
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        if (image >= 0) dxlib_delete_soft_image(image);
        return -1;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_progress_mgr progress{};
    progress.progress_monitor = on_progress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRA;
    const uint64_t bytes = static_cast<uint64_t>(cinfo.image_width) * cinfo.image_height * 4;
    if (cinfo.image_width > static_cast<unsigned>(kMaxImageSide) ||
        cinfo.image_height > static_cast<unsigned>(kMaxImageSide) || bytes > kMaxJpegPixelBytes) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    jpeg_start_decompress(&cinfo);
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    image = dxlib_make_soft_image(width, height);
    if (image < 0 || cinfo.output_components != 4) {
        jpeg_destroy_decompress(&cinfo);
        if (image >= 0) dxlib_delete_soft_image(image);
        return -1;
    }
    uint8_t* pixels = dxlib_get_soft_image_pixels(image);
    const size_t pitch = static_cast<size_t>(width) * 4;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels + pitch * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // JCS_EXT_BGRA fills the fourth byte with 0xFF already; say so once more for clarity of
    // the contract (alpha 255 whatever the file holds).
    for (size_t i = 3; i < pitch * height; i += 4)
        pixels[i] = 255;
    return image;
}

bool encode_jpeg(const uint8_t* bgra, int width, int height, int quality,
                 std::vector<uint8_t>& out) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = on_error;
    err.pub.output_message = on_message;
    // The library grows the buffer through this pointer; it lives in memory, not in a
    // register, so it is current after a jump.
    struct {
        unsigned char* data = nullptr;
        unsigned long size = 0;
    } mem;
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        std::free(mem.data);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &mem.data, &mem.size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t pitch = static_cast<size_t>(width) * 4;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(bgra) + pitch * cinfo.next_scanline;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    out.assign(mem.data, mem.data + mem.size);
    jpeg_destroy_compress(&cinfo);
    std::free(mem.data);
    return true;
}

}  // namespace vesk
