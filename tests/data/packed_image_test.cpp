/*
 * Tests the packed image decoder and encoder. packed() builds a file from a 16-byte header and LZ
 * code, and decode() turns a buffer into pixel bytes through a soft image. The code-table test
 * fixes decoder output for hand-made and malformed files. The round-trip tests feed generated
 * pictures through encode_packed_image with every stage setting and require identical pixels back.
 * Other tests decode from a file's current position and check the BMP writer's header and row
 * order.
 */
#include "data/packed_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/soft_image.h"
#include "test_support.h"

namespace vesk {
namespace {

using Bytes = std::vector<uint8_t>;

// Header layout: two zero bytes, the stage flags, bytes per pixel, the 32-bit code length, a
// 32-bit length m, then 16-bit width and height. With flag 0x40 the cases set m to the byte count
// of the LZ output (e.g. 768 for the one-byte runs); otherwise it is 0.
Bytes packed(uint8_t flags, uint32_t m, int w, int h, const Bytes& code, uint8_t bpp = 4) {
    Bytes b = {0, 0, flags, bpp};
    // The length is taken from the code actually appended, so only a hand-built header (the "code
    // length past the data" case) can claim more code than the file holds.
    test::put_u32(b, static_cast<uint32_t>(code.size()));
    test::put_u32(b, m);
    test::put_u16(b, w);
    test::put_u16(b, h);
    b.insert(b.end(), code.begin(), code.end());
    return b;
}

// LZ code that holds `data` as plain literal items.
Bytes literal_code(const Bytes& data) {
    // Each group of up to eight literals is preceded by a flag byte of 0, so every item in the
    // group is a literal; empty data gives empty code.
    Bytes code;
    for (size_t i = 0; i < data.size(); ++i) {
        if (i % 8 == 0) code.push_back(0);
        code.push_back(data[i]);
    }
    return code;
}

// The decoded pixels, or an empty vector for -1.
Bytes decode(const Bytes& file) {
    // A negative handle means the decoder refused the file; returning an empty vector lets refused
    // cases compare equal to an empty expectation.
    int image = decode_packed_image(file.data(), file.size());
    if (image < 0) return {};
    int w = 0, h = 0;
    dxlib_get_soft_image_size(image, &w, &h);
    const uint8_t* p = dxlib_get_soft_image_pixels(image);
    // The size_t cast keeps w * h * 4 from overflowing int on large pictures; the output always
    // has four bytes per pixel.
    Bytes out(p, p + static_cast<size_t>(w) * h * 4);
    // Deleting the image here frees each case's handle before the next decode.
    dxlib_delete_soft_image(image);
    return out;
}

Bytes repeat(uint8_t v, size_t n) {
    return Bytes(n, v);
}
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PackedImage, CodeTable) {
    const Bytes nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Bytes forty;
    for (int i = 0; i < 40; ++i)
        forty.push_back(static_cast<uint8_t>(i));
    // Run-length code made only of one-byte runs of count 1: three times the pixel bytes.
    Bytes ramp;
    Bytes single_runs;
    for (int i = 0; i < 256; ++i) {
        ramp.push_back(static_cast<uint8_t>(i));
        // Each ramp byte i becomes the triple 0x80, 0x00, i, so 256 pixel bytes need 768
        // run-length bytes, the m given for that case.
        single_runs.insert(single_runs.end(), {0x80, 0x00, static_cast<uint8_t>(i)});
    }
    // Each case pairs a file with the pixels it must decode to; an empty pixel vector means
    // decoding must fail.
    const struct {
        const char* what;
        Bytes file;
        Bytes pixels;
    } cases[] = {
        {"worked example",
         {0, 0, 0, 4, 6, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0x08, 0x10, 0x20, 0x30, 0xFF, 0x0E},
         {0x10, 0x20, 0x30, 0xFF, 0x10, 0x20, 0x30, 0xFF}},
        {"delta stage",
         packed(0x80, 0, 2, 1, literal_code({0x10, 0x20, 0x30, 0xFF, 0, 0, 0, 0})),
         {0x10, 0x20, 0x30, 0xFF, 0x10, 0x20, 0x30, 0xFF}},
        {"match 18 at distance 1", packed(0, 0, 5, 1, {0x40, 'A', 0x80, 0x0F, 'B'}),
         cat(repeat('A', 19), {'B'})},
        {"long match 256", packed(0, 0, 65, 1, {0x40, 'X', 0xC0, 0x00, 0xFD, 'Y', 'Y', 'Y'}),
         cat(repeat('X', 257), repeat('Y', 3))},
        {"long match 255", packed(0, 0, 65, 1, {0x40, 'X', 0xC0, 0x00, 0xFC, 'Y', 'Y', 'Y', 'Y'}),
         cat(repeat('X', 256), repeat('Y', 4))},
        {"long match past the end is cut", packed(0, 0, 64, 1, {0x40, 'X', 0xC0, 0x00, 0xFF}),
         repeat('X', 256)},
        {"long matches past the end of a large picture",
         packed(0, 0, 1100, 1, {0x60, 'X', 0xC0, 0x00, 0xFF, 0xC0, 0x00, 0xFF}), repeat('X', 4400)},
        {"literal run 9", packed(0, 0, 3, 1, cat(cat({0x80, 0x03}, nine), {10, 11, 12})),
         cat(nine, {10, 11, 12})},
        {"literal run 40", packed(0, 0, 10, 1, cat({0x80, 0x7F}, forty)), forty},
        {"run unit 4 once",
         packed(0x40, 6, 1, 1, literal_code({0xE0, 0x00, 1, 2, 3, 4})),
         {1, 2, 3, 4}},
        {"run unit 3 twice",
         packed(0x40, 8, 2, 1, literal_code({0xC0, 0x01, 1, 2, 3, 0x01, 0xAA, 0xBB})),
         {1, 2, 3, 1, 2, 3, 0xAA, 0xBB}},
        {"run unit 2 three times",
         packed(0x40, 7, 2, 1, literal_code({0xA0, 0x02, 1, 2, 0x01, 0xAA, 0xBB})),
         {1, 2, 1, 2, 1, 2, 0xAA, 0xBB}},
        {"run cut to whole units",
         packed(0x40, 12, 2, 1,
                literal_code({0x01, 0xAA, 0xBB, 0xE0, 0x05, 1, 2, 3, 4, 0x01, 0xCC, 0xDD})),
         {0xAA, 0xBB, 1, 2, 3, 4, 0xCC, 0xDD}},
        {"run-length code of one-byte runs", packed(0x40, 768, 64, 1, literal_code(single_runs)),
         ramp},
        // Malformed or refused: nothing.
        {"match before the start", packed(0, 0, 1, 1, {0x80, 0x00}), {}},
        {"code runs out", packed(0, 0, 2, 1, literal_code({1, 2, 3})), {}},
        {"run-length input runs out", packed(0x40, 2, 1, 1, literal_code({0x03, 1})), {}},
        {"three bytes a pixel", packed(0, 0, 1, 1, literal_code({1, 2, 3, 4}), 3), {}},
        {"zero width", packed(0, 0, 0, 1, literal_code({1, 2, 3, 4})), {}},
        {"width over the cap", packed(0, 0, 20000, 1, {0x80, 0x7F}), {}},
        {"huge sizes", packed(0x40, 0xFFFFFFFF, 65535, 65535, {0x80, 0x7F}), {}},
        {"code length past the data",
         Bytes{0, 0, 0, 4, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0},
         {}},
    };
    // The case name is streamed into the failure message so a mismatch names the case that broke.
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.file), c.pixels) << c.what;
}

// Pictures an encoder meets: smooth, flat, noisy, with and without alpha.
Bytes picture(int kind, int w, int h) {
    Bytes p(static_cast<size_t>(w) * h * 4);
    // Seeding with the kind makes every call for the same kind and size give the same picture, so
    // round trips compare against reproducible content.
    std::mt19937 rng(kind);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * 4];
            switch (kind) {
                case 0:  // gradient
                    q[0] = static_cast<uint8_t>(x);
                    q[1] = static_cast<uint8_t>(y * 2);
                    q[2] = static_cast<uint8_t>(x + y);
                    q[3] = 255;
                    break;
                case 1:  // flat areas with a sharp edge and transparent surround
                    q[0] = q[1] = q[2] = x < w / 2 ? 0x20 : 0xE0;
                    q[3] = (x > 4 && y > 4 && x < w - 4 && y < h - 4) ? 255 : 0;
                    break;
                case 2:  // noise
                    for (int k = 0; k < 4; ++k)
                        q[k] = static_cast<uint8_t>(rng());
                    break;
                default:  // soft alpha over a gradient with a little noise
                    q[0] = static_cast<uint8_t>(x * 3 + (rng() & 3));
                    q[1] = static_cast<uint8_t>(y);
                    q[2] = 0x80;
                    q[3] = static_cast<uint8_t>((x * 255) / w);
                    break;
            }
        }
    }
    return p;
}

TEST(PackedImage, EncoderRoundTrips) {
    for (int kind = 0; kind < 4; ++kind) {
        const int w = 300, h = 170;
        const Bytes pixels = picture(kind, w, h);
        // 0, 0x40, 0x80 and 0xC0 force the stage flags (0x40 the run-length stage, 0x80 the delta
        // stage, as in the code table); -1 lets the encoder choose.
        for (int stages : {0, 0x40, 0x80, 0xC0, -1}) {
            const Bytes file = encode_packed_image(pixels.data(), w, h, stages);
            EXPECT_EQ(decode(file), pixels) << "kind " << kind << " stages " << stages;
            // With automatic stages, every picture except noise must shrink below a quarter of its
            // raw size: 300 x 170 x 4 = 204000 bytes, so under 51000.
            if (stages == -1 && kind != 2) {
                EXPECT_LT(file.size(), pixels.size() / 4) << kind;
            }
        }
    }
    // Tiny pictures and one taller than the LZ window.
    for (auto [w, h] : {std::pair{1, 1}, {3, 1}, {17, 300}}) {
        const Bytes pixels = picture(3, w, h);
        EXPECT_EQ(decode(encode_packed_image(pixels.data(), w, h)), pixels) << w << "x" << h;
    }
}

// Pictures that reach the corners of the encoder: sizes around its limits (tiny, odd widths,
// rows as long as the match window, runs past the longest match), content that gives it
// nothing or everything to match, alpha, and pictures large enough that the stages are
// chosen from sampled bands of rows.
TEST(PackedImage, AwkwardPicturesRoundTrip) {
    using Fill = void (*)(int x, int y, uint8_t* q, std::mt19937& rng);
    const struct {
        const char* what;
        int w, h;
        Fill fill;
    } cases[] = {
        {"1x1", 1, 1, [](int, int, uint8_t* q, std::mt19937&) { q[0] = 9, q[3] = 200; }},
        {"2x1 noise", 2, 1,
         [](int, int, uint8_t* q, std::mt19937& rng) {
             for (int k = 0; k < 4; ++k)
                 q[k] = static_cast<uint8_t>(rng());
         }},
        {"odd width gradient", 7, 5,
         [](int x, int y, uint8_t* q, std::mt19937&) {
             q[0] = static_cast<uint8_t>(x * 30), q[1] = static_cast<uint8_t>(y * 40), q[3] = 255;
         }},
        {"flat", 333, 97, [](int, int, uint8_t* q, std::mt19937&) { q[1] = 0x80, q[3] = 255; }},
        {"runs past the longest match", 1500, 4,
         [](int x, int, uint8_t* q, std::mt19937&) { q[0] = x < 1400 ? 1 : 2; }},
        {"noise", 129, 61,
         [](int, int, uint8_t* q, std::mt19937& rng) {
             for (int k = 0; k < 4; ++k)
                 q[k] = static_cast<uint8_t>(rng());
         }},
        {"soft alpha and a clear border", 101, 77,
         [](int x, int y, uint8_t* q, std::mt19937& rng) {
             const bool inside = x > 3 && y > 3 && x < 97 && y < 73;
             q[0] = static_cast<uint8_t>(x + (rng() & 1)), q[2] = static_cast<uint8_t>(y);
             q[3] = inside ? static_cast<uint8_t>(x * 2 + y) : 0;
         }},
        {"rows as long as the window", 4096, 3,
         [](int x, int y, uint8_t* q, std::mt19937&) {
             q[0] = static_cast<uint8_t>(x * 7 + (x >> 8)), q[1] = static_cast<uint8_t>(y);
         }},
        {"tiles one pixel short of the short distances", 250, 40,
         [](int x, int y, uint8_t* q, std::mt19937&) {
             q[0] = static_cast<uint8_t>(x % 7 * 31), q[1] = static_cast<uint8_t>(y % 3);
             q[2] = static_cast<uint8_t>(x % 9), q[3] = 255;
         }},
        {"photo-like, stages from sampled bands", 640, 400,
         [](int x, int y, uint8_t* q, std::mt19937& rng) {
             const int n = static_cast<int>(rng() % 7) - 3;
             q[0] = static_cast<uint8_t>(100 + x / 8 + n), q[1] = static_cast<uint8_t>(50 + y / 3);
             q[2] = static_cast<uint8_t>((x + y) / 5 + n), q[3] = 255;
         }},
        {"flat with noisy strips, stages from sampled bands", 700, 300,
         [](int, int y, uint8_t* q, std::mt19937& rng) {
             q[0] = y % 50 < 5 ? static_cast<uint8_t>(rng()) : 0x40, q[3] = 255;
         }},
    };
    for (const auto& c : cases) {
        // Zero-filled first, so fills that set only some channels leave the others at 0.
        Bytes pixels(static_cast<size_t>(c.w) * c.h * 4, 0);
        // The seed depends only on the size, so each case's noise is the same on every run.
        std::mt19937 rng(c.w * 31 + c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                c.fill(x, y, &pixels[(static_cast<size_t>(y) * c.w + x) * 4], rng);
        for (int stages : {-1, 0, 0x40, 0x80, 0xC0}) {
            const Bytes file = encode_packed_image(pixels.data(), c.w, c.h, stages);
            EXPECT_EQ(decode(file), pixels) << c.what << ", stages " << stages;
            if (stages >= 0) {
                // Byte 2 of the header holds the stage flags; a forced setting must be written
                // exactly as asked.
                EXPECT_EQ(file[2], stages) << c.what;
            }
            // Threads share the work without changing a byte.
            if (stages == -1) {
                // A fifth argument of 4 runs the encode with a different thread count, and it must
                // produce the same bytes as the -1 encode.
                EXPECT_EQ(encode_packed_image(pixels.data(), c.w, c.h, -1, 4), file) << c.what;
                // The overload taking a vector, with default stages, must also match the file
                // produced with -1.
                EXPECT_EQ(encode_packed_image(Bytes(pixels), c.w, c.h), file) << c.what;
            }
        }
    }
}

TEST(PackedImage, StreamReadsAtItsPosition) {
    test::TempDir dir;
    const Bytes pixels = picture(0, 40, 30);
    const Bytes file = encode_packed_image(pixels.data(), 40, 30);
    // Four junk bytes precede the image, so decoding succeeds only if it starts at the stream's
    // position rather than the file's start.
    dir.write("p.bin", cat({'j', 'u', 'n', 'k'}, file));
    File f = File::open(dir.file("p.bin"), FileMode::read);
    f.seek(4);
    const int image = decode_packed_image(f);
    ASSERT_GE(image, 0);
    EXPECT_EQ(0, std::memcmp(dxlib_get_soft_image_pixels(image), pixels.data(), pixels.size()));
    dxlib_delete_soft_image(image);

    // A file one byte short throws ReadError from the stream overload instead of returning -1.
    dir.write("short.bin", Bytes(file.begin(), file.end() - 1));
    File s = File::open(dir.file("short.bin"), FileMode::read);
    EXPECT_THROW(decode_packed_image(s), ReadError);
    // Ten bytes is shorter than the 16-byte header, so even the header read throws.
    dir.write("header.bin", Bytes(file.begin(), file.begin() + 10));
    File t = File::open(dir.file("header.bin"), FileMode::read);
    EXPECT_THROW(decode_packed_image(t), ReadError);
}

TEST(PackedImage, BmpRowsBottomUp) {
    test::TempDir dir;
    // A 2x2 image has 16 pixel bytes, filled with 0..15 so each byte's position can be checked.
    const int image = dxlib_make_soft_image(2, 2);
    uint8_t* p = dxlib_get_soft_image_pixels(image);
    for (int i = 0; i < 16; ++i)
        p[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(save_soft_image_as_bmp(dir.file("a.bmp"), image), 0);
    dxlib_delete_soft_image(image);
    // Once the handle is deleted, saving it returns -1.
    EXPECT_EQ(save_soft_image_as_bmp(dir.file("b.bmp"), image), -1);
    Bytes bmp;
    ASSERT_TRUE(read_whole_file(dir.file("a.bmp"), bmp));
    // The file is a 54-byte header plus 16 pixel bytes; 8-byte rows are already a multiple of
    // four, so there is no row padding.
    ASSERT_EQ(bmp.size(), 54u + 16);
    EXPECT_EQ(bmp[0], 'B');
    // Offset 28 is the BMP bit count (32 bits per pixel), and offset 10 is where pixel data
    // starts.
    EXPECT_EQ(bmp[28], 32);
    EXPECT_EQ(bmp[10], 54);
    // The image's second row holds bytes 8..15 and is written first; the top row, starting with 0,
    // follows 8 bytes later at offset 62.
    EXPECT_EQ(bmp[54], 8);  // the bottom row first
    EXPECT_EQ(bmp[62], 0);
}

}  // namespace
}  // namespace vesk
