#include "platform/bmp_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/soft_image.h"
#include "test_support.h"

namespace vesk {
namespace {

using Bytes = std::vector<uint8_t>;

// File and info headers of a `width` x `height` picture of `depth` bits, a zeroed palette
// of `colours` entries, then `data` bytes of pixels (zeros).
Bytes bmp(int32_t width, int32_t height, int depth, uint32_t compression, size_t data,
          uint32_t colours = 0) {
    const uint32_t offset = 14 + 40 + 4 * colours;
    Bytes b = {'B', 'M'};
    test::put_u32(b, static_cast<uint32_t>(offset + data));
    test::put_u32(b, 0);
    test::put_u32(b, offset);
    test::put_u32(b, 40);
    test::put_u32(b, static_cast<uint32_t>(width));
    test::put_u32(b, static_cast<uint32_t>(height));
    test::put_u16(b, 1);
    test::put_u16(b, static_cast<uint32_t>(depth));
    test::put_u32(b, compression);
    for (uint32_t v : {0u, 0u, 0u, colours, 0u})
        test::put_u32(b, v);
    b.resize(b.size() + 4 * colours + data, 0);
    return b;
}

int load(const Bytes& file) {
    test::TempDir dir(true);
    dir.write("PANIC.BMP", file);
    return load_bmp_soft_image("PANIC.BMP");
}

TEST(BmpImage, SizesAndDepthsAreCheckedBeforeDecoding) {
    // A small picture still loads: 2 x 2 at 24 bits, rows padded to 8 bytes, bottom-up.
    Bytes small = bmp(2, 2, 24, 0, 16);
    const uint8_t rows[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 0};
    std::copy(rows, rows + 16, small.end() - 16);
    const int image = load(small);
    ASSERT_GE(image, 0);
    int w = 0, h = 0;
    dxlib_get_soft_image_size(image, &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    const uint8_t* p = dxlib_get_soft_image_pixels(image);
    auto at = [p](int i) {
        uint32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        return v;
    };
    EXPECT_EQ(at(0), 0xFF0000FFu);  // the file's second row is the top one
    EXPECT_EQ(at(1), 0xFFFFFF00u);
    EXPECT_EQ(at(2), 0xFFFF0000u);
    EXPECT_EQ(at(3), 0xFF00FF00u);
    dxlib_delete_soft_image(image);

    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes core = {'B', 'M'};
    for (uint32_t v : {0u, 0u, 26u, 12u})
        test::put_u32(core, v);
    for (uint32_t v : {0xFFFFu, 0xFFFFu, 1u, 32u})  // old header: 65535 x 65535
        test::put_u16(core, v);
    const Case refused[] = {
        // The 74-byte file that asked for a 6.3 GB block.
        {"huge, 74 bytes", bmp(40000, 40000, 32, 0, 20)},
        {"top-down huge", bmp(20000, -20000, 24, 0, 20)},
        {"wider than 16384", bmp(16385, 1, 32, 0, 16385 * 4)},
        // Sides within bounds, but over 256 MiB of pixels; run-length code can describe it
        // in a few bytes (here: end of picture), so only the bound stops it.
        {"run-length, 8200 x 8200",
         [] {
             Bytes b = bmp(8200, 8200, 8, 1, 2, 256);
             b[b.size() - 1] = 1;  // 0, 1: the end of the picture
             return b;
         }()},
        {"old header, 65535 x 65535", core},
        {"zero width", bmp(0, 5, 24, 0, 64)},
        {"depth 7", bmp(2, 2, 7, 0, 64)},
        {"rows cut short", bmp(100, 100, 24, 0, 300 * 99)},
        {"header only", Bytes(small.begin(), small.begin() + 20)},
    };
    for (const Case& c : refused)
        EXPECT_EQ(load(c.file), -1) << c.what;
}

}  // namespace
}  // namespace vesk
