// Any bytes as a source picture of vesk-mkgame, read by the PNG reader (its libdeflate fast
// path, or libpng) and held against libpng's own decode of the same bytes: the same verdict
// (taken or refused) and, when taken, the same size and pixels. Any difference aborts.
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data_support.h"
#include "platform/png_reader/png_reader.h"
#include "platform/soft_image.h"

namespace {

struct Decoded {
    bool taken = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// libpng's decode to B, G, R, A, 16-bit samples without a gamma chunk taken as they stand,
// refusing what the engine refuses by size before decoding.
Decoded libpng_decode(const uint8_t* data, size_t size) {
    Decoded out;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) return out;
    if (png.width > static_cast<uint32_t>(vesk::kMaxImageSide) ||
        png.height > static_cast<uint32_t>(vesk::kMaxImageSide) ||
        uint64_t{png.width} * png.height * 4 > vesk::kMaxPngPixelBytes) {
        png_image_free(&png);
        return out;
    }
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;  // as the reader asks: no gamma the file lacks
    png.format = PNG_FORMAT_BGRA;
    out.pixels.resize(PNG_IMAGE_SIZE(png));
    out.taken = png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr) != 0;
    out.width = static_cast<int>(png.width);
    out.height = static_cast<int>(png.height);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Headers claiming more than 16 MiB, of pixels or of a chunk, are left out: a fuzzer's
    // few kilobytes cannot hold so much, and libpng, the oracle, would set aside and clear
    // what they claim for each. The reader's own limits have tests.
    auto be32 = [&](size_t at) {
        return uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 |
               uint32_t{data[at + 2]} << 8 | data[at + 3];
    };
    constexpr uint64_t kLargest = uint64_t{16} << 20;
    if (size >= 24 && uint64_t{be32(16)} * be32(20) * 4 > kLargest) return -1;
    for (size_t pos = 8; pos + 8 <= size; pos += 12 + size_t{be32(pos)})
        if (be32(pos) > kLargest) return -1;
    static const std::string path = [] {
        const std::string work = vesk::fuzz::make_work_folder("fuzz-png");
        return work.empty() ? work : work + "/picture.png";
    }();
    if (path.empty() || !vesk::fuzz::write_bytes(path, data, size)) __builtin_trap();
    Decoded ours;
    ours.taken = vesk::load_png_pixels(path, ours.pixels, ours.width, ours.height);
    const Decoded expected = libpng_decode(data, size);
    if (ours.taken != expected.taken) std::abort();
    if (ours.taken && (ours.width != expected.width || ours.height != expected.height ||
                       ours.pixels != expected.pixels))
        std::abort();
    return 0;
}
