#include "platform/jpeg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/soft_image.h"

namespace vesk {
namespace {

using Bytes = std::vector<uint8_t>;

void marker(Bytes& b, uint8_t code, const Bytes& payload) {
    b.insert(b.end(), {0xFF, code, static_cast<uint8_t>((payload.size() + 2) >> 8),
                       static_cast<uint8_t>(payload.size() + 2)});
    b.insert(b.end(), payload.begin(), payload.end());
}

// A grey progressive picture put together marker by marker: one DC scan, then `ac_scans`
// scans of all the AC coefficients, each with a byte of code. Both tables hold the one code
// 0 for symbol 0, so every block decodes flat. Repeating a scan is a damaged progression that
// the decoder only warns about: this is how a few kilobytes hold hundreds of scans.
Bytes progressive_grey(int w, int h, int ac_scans) {
    Bytes b = {0xFF, 0xD8};
    Bytes quant(65, 1);
    quant[0] = 0;
    marker(b, 0xDB, quant);
    marker(b, 0xC2,
           {8, static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h), static_cast<uint8_t>(w >> 8),
            static_cast<uint8_t>(w), 1, 1, 0x11, 0});
    Bytes tables;
    for (uint8_t table : {0x00, 0x10}) {
        tables.push_back(table);
        tables.push_back(1);
        tables.insert(tables.end(), 15, 0);
        tables.push_back(0);
    }
    marker(b, 0xC4, tables);
    marker(b, 0xDA, {1, 1, 0x00, 0, 0, 0x00});
    b.push_back(0);
    for (int i = 0; i < ac_scans; ++i) {
        marker(b, 0xDA, {1, 1, 0x00, 1, 63, 0x00});
        b.push_back(0);
    }
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

int decode(const Bytes& b) {
    return decode_jpeg_soft_image(b.data(), b.size());
}

// Each scan goes over the whole picture: 352 scans of an 8192 x 8192 picture in 4 KB took
// 6 s to decode (minutes for a larger file). Up to 100 scans decode; more are damage.
TEST(JpegTest, PicturesOfTooManyScansAreRefused) {
    for (int ac_scans : {9, 99}) {
        const int image = decode(progressive_grey(64, 32, ac_scans));
        ASSERT_GE(image, 0) << ac_scans;
        int w = 0, h = 0;
        dxlib_get_soft_image_size(image, &w, &h);
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 32);
        dxlib_delete_soft_image(image);
    }
    EXPECT_EQ(decode(progressive_grey(64, 32, 100)), -1);
    EXPECT_EQ(decode(progressive_grey(8192, 8192, 352)), -1);
}

}  // namespace
}  // namespace vesk
