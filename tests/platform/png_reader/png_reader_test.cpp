#include "platform/png_reader/png_reader.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/png_image.h"
#include "platform/soft_image.h"
#include "png_fixture.h"
#include "test_support.h"

namespace vesk {
namespace {

// Pictures larger than the engine takes are refused from the header, before a byte of
// pixels is allocated or decoded; the largest side it takes still loads.
TEST(PngImage, PicturesLargerThanTheEngineTakesAreRefusedFromTheirHeader) {
    const std::pair<uint32_t, uint32_t> sizes[] = {
        {16385, 1}, {1, 16385}, {8193, 8192}, {16384, 16384}};
    test::TempDir dir;
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        dir.write("claim.png", test::png_claiming(w, h));
        bool too_large = false;
        EXPECT_EQ(load_png_soft_image(dir.file("claim.png"), &too_large), -1);
        EXPECT_TRUE(too_large);
    }

    // The largest side the engine takes still loads.
    const int real = dxlib_make_soft_image(16384, 1);
    ASSERT_EQ(save_soft_image_png(dir.file("wide.png"), real), 0);
    dxlib_delete_soft_image(real);
    bool too_large = true;
    const int wide = load_png_soft_image(dir.file("wide.png"), &too_large);
    EXPECT_FALSE(too_large);
    int w = 0, h = 0;
    EXPECT_EQ(dxlib_get_soft_image_size(wide, &w, &h), 0);
    EXPECT_EQ(w, 16384);
    dxlib_delete_soft_image(wide);

    // A file that is no PNG is refused without being called too large.
    dir.write("text.png", std::string("not a png"));
    EXPECT_EQ(load_png_soft_image(dir.file("text.png"), &too_large), -1);
    EXPECT_FALSE(too_large);
}

std::vector<uint8_t> loaded_pixels(const test::TempDir& dir, const std::vector<uint8_t>& file) {
    dir.write("p.png", file);
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    if (!load_png_pixels(dir.file("p.png"), pixels, w, h)) return {};
    return pixels;
}

// Every kind of PNG gives the pixels libpng gives, whichever way the file was written.
TEST(PngImage, PicturesDecodeAsLibpngDecodesThem) {
    using test::PngForm;
    const PngForm forms[] = {
        {"RGBA, all filters"},
        {"RGB, all filters", PNG_COLOR_TYPE_RGB},
        {"RGBA, no filter", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_FILTER_NONE},
        {"RGBA, left", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_FILTER_SUB},
        {"RGBA, up", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_FILTER_UP},
        {"RGB, average", PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_AVG},
        {"RGB, Paeth", PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_PAETH},
        {"RGBA, Paeth", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_FILTER_PAETH},
        {"RGBA, one IDAT", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_ALL_FILTERS, PNG_INTERLACE_NONE,
         1 << 20},
        {"RGBA, tiny IDATs", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_ALL_FILTERS, PNG_INTERLACE_NONE, 64},
        {"RGBA, notes", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_ALL_FILTERS, PNG_INTERLACE_NONE, 8192,
         true},
        {"RGB, sRGB", PNG_COLOR_TYPE_RGB, 8, PNG_ALL_FILTERS, PNG_INTERLACE_NONE, 8192, false, 1},
        {"RGBA, gamma 1/2.2", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_ALL_FILTERS, PNG_INTERLACE_NONE,
         8192, false, 2},
        {"RGBA, gamma 1/1.8", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_ALL_FILTERS, PNG_INTERLACE_NONE,
         8192, false, 3},
        {"RGB, transparent colour", PNG_COLOR_TYPE_RGB, 8, PNG_ALL_FILTERS, PNG_INTERLACE_NONE,
         8192, false, 0, true},
        {"RGBA, 16-bit", PNG_COLOR_TYPE_RGB_ALPHA, 16},
        {"RGBA, interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_ALL_FILTERS, PNG_INTERLACE_ADAM7},
        {"grey", PNG_COLOR_TYPE_GRAY},
        {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA},
        {"palette with transparency", PNG_COLOR_TYPE_PALETTE, 8, PNG_ALL_FILTERS,
         PNG_INTERLACE_NONE, 8192, false, 0, true},
    };
    test::TempDir dir;
    for (const PngForm& f : forms) {
        // Rows of megabytes take another buffer than small ones.
        const bool large = f.color_type == PNG_COLOR_TYPE_RGB || f.filters == PNG_FILTER_PAETH;
        for (const auto& [w, h] : {std::pair{37, 23}, std::pair{1, 1}, std::pair{1, 5},
                                   large ? std::pair{1000, 700} : std::pair{2, 2}}) {
            SCOPED_TRACE(std::string(f.name) + ", " + std::to_string(w) + " x " +
                         std::to_string(h));
            const std::vector<uint8_t> file = test::write_png(f, w, h);
            const std::vector<uint8_t> expected = test::libpng_pixels(file);
            ASSERT_EQ(expected.size(), static_cast<size_t>(w) * h * 4);
            EXPECT_EQ(loaded_pixels(dir, file), expected);
        }
    }
}

// A damaged file is refused, or read, exactly as libpng refuses or reads it.
TEST(PngImage, DamagedPicturesAreTakenAsLibpngTakesThem) {
    const std::vector<uint8_t> good = test::write_png({"RGBA"}, 37, 23);
    auto chunk_at = [&](const char* type) {
        for (size_t pos = 8; pos + 8 <= good.size();) {
            if (std::memcmp(&good[pos + 4], type, 4) == 0) return pos;
            pos += 12 + (size_t{good[pos]} << 24 | size_t{good[pos + 1]} << 16 |
                         size_t{good[pos + 2]} << 8 | good[pos + 3]);
        }
        return size_t{0};
    };
    // The rows, written by hand, deflated whole; the picture with that zlib code in one IDAT.
    constexpr size_t kRow = 37 * 4 + 1;  // a filter byte and 37 RGBA pixels
    auto deflated = [](std::vector<uint8_t> raw, size_t extra) {
        raw.resize(raw.size() + extra, 0);
        uLongf size = compressBound(raw.size());
        std::vector<uint8_t> code(size);
        compress(code.data(), &size, raw.data(), raw.size());
        code.resize(size);
        return code;
    };
    auto with_code = [&](const std::vector<uint8_t>& code) {
        std::vector<uint8_t> file(good.begin(), good.begin() + chunk_at("IDAT"));
        test::put_png_chunk(file, "IDAT", code);
        test::put_png_chunk(file, "IEND", {});
        return file;
    };
    auto with_rows = [&](const std::vector<uint8_t>& raw, size_t extra) {
        return with_code(deflated(raw, extra));
    };
    std::vector<uint8_t> rows(kRow * 23, 1);
    for (size_t y = 0; y < 23; ++y)
        rows[y * kRow] = static_cast<uint8_t>(y % 5);

    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    cases.push_back({"as written", good});
    cases.push_back({"rows by hand", with_rows(rows, 0)});
    std::vector<uint8_t> bad_filter = rows;
    bad_filter[5 * kRow] = 5;
    cases.push_back({"a filter that does not exist", with_rows(bad_filter, 0)});
    cases.push_back(
        {"a row too few", with_rows(std::vector<uint8_t>(rows.begin(), rows.end() - kRow), 0)});
    cases.push_back({"more data than rows", with_rows(rows, 300)});
    std::vector<uint8_t> bad_crc = good;
    bad_crc[chunk_at("IDAT") + 20] ^= 0x40;
    cases.push_back({"an IDAT's check sum wrong", bad_crc});
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.end() - 40)});
    cases.push_back(
        {"no IEND", std::vector<uint8_t>(good.begin(), good.begin() + chunk_at("IEND"))});
    // A stream whose header declares a 512-byte window but whose distances reach further.
    std::vector<uint8_t> far_rows(kRow * 23, 0);
    for (size_t i = 0; i < far_rows.size(); ++i)
        far_rows[i] = static_cast<uint8_t>((i % 1000) * 2654435761u >> 24);  // repeats 1000 back
    for (size_t y = 0; y < 23; ++y)
        far_rows[y * kRow] = 0;
    std::vector<uint8_t> small_window = deflated(far_rows, 0);
    small_window[0] = 0x18;  // 512-byte window, deflate
    small_window[1] = static_cast<uint8_t>(31 - (0x18 * 256) % 31);
    cases.push_back({"a window smaller than the stream's distances", with_code(small_window)});

    std::vector<uint8_t> trailing = good;
    trailing.insert(trailing.end(), {1, 2, 3});
    cases.push_back({"bytes after IEND", trailing});
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loaded_pixels(dir, c.file), test::libpng_pixels(c.file));
    }
}

// A chunk whose header claims far more than the file holds is taken as libpng takes it (before
// the pixel data refused, after it ignored), without what libpng sets aside (and clears) for
// such a chunk before the data.
TEST(PngImage, ChunksClaimingMoreThanTheFileHoldsCostNothing) {
    const std::vector<uint8_t> good = test::write_png({"RGBA"}, 37, 23);
    constexpr uint32_t kClaim = 300u << 20;
    auto claiming = [&](size_t at) {  // the file up to `at`, then a note claiming kClaim bytes
        std::vector<uint8_t> file(good.begin(), good.begin() + at);
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(static_cast<uint8_t>(kClaim >> shift));
        file.insert(file.end(), {'t', 'E', 'X', 't', 'a', 'b', 'c'});
        return file;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {{"before the data", claiming(33)},                // after IHDR
                 {"after the data", claiming(good.size() - 12)}};  // in IEND's place
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const std::vector<uint8_t> loaded = loaded_pixels(dir, c.file);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 << 10);  // KiB
        EXPECT_EQ(loaded, test::libpng_pixels(c.file));
    }
}

// DEFLATE streams libdeflate inflates but zlib refuses are refused as libpng refuses them;
// the same picture with nothing odd in its stream is read.
TEST(PngImage, StreamsZlibRefusesAreRefusedAsLibpngRefusesThem) {
    test::TempDir dir;
    for (const test::CraftedStream& c : test::kCraftedStreams) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = test::png_around(test::crafted_zlib_stream(c.form));
        const std::vector<uint8_t> expected = test::libpng_pixels(file);
        ASSERT_EQ(expected.empty(), !c.zlib_takes);
        EXPECT_EQ(loaded_pixels(dir, file), expected);
    }
}

}  // namespace
}  // namespace vesk
