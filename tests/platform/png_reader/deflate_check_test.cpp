#include "platform/png_reader/deflate_check.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "png_fixture.h"

namespace vesk {
namespace {

bool strict(const std::vector<uint8_t>& zlib_stream) {
    return deflate_stream_is_strict(zlib_stream.data() + 2, zlib_stream.size() - 2);
}

// zlib's own streams, of every block kind its levels and strategies write, are vouched for,
// so that the fast path stays the path for them.
TEST(DeflateCheck, ZlibsOwnStreamsAreVouchedFor) {
    std::vector<uint8_t> data(300000);
    for (size_t i = 0; i < data.size(); ++i)  // runs, repeats from far back and noise
        data[i] = static_cast<uint8_t>(i % 7000 < 300 ? 0 : (i % 40000) * 2654435761u >> 26);
    const struct {
        int level;
        int strategy;
        size_t size;
    } forms[] = {{0, Z_DEFAULT_STRATEGY, data.size()},
                 {1, Z_DEFAULT_STRATEGY, data.size()},
                 {6, Z_DEFAULT_STRATEGY, data.size()},
                 {9, Z_DEFAULT_STRATEGY, data.size()},
                 {6, Z_FIXED, data.size()},
                 {6, Z_HUFFMAN_ONLY, data.size()},
                 {6, Z_RLE, data.size()},
                 {6, Z_DEFAULT_STRATEGY, 1},
                 {6, Z_DEFAULT_STRATEGY, 0}};
    for (const auto& f : forms) {
        SCOPED_TRACE("level " + std::to_string(f.level) + ", strategy " +
                     std::to_string(f.strategy) + ", " + std::to_string(f.size) + " bytes");
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, f.level, Z_DEFLATED, 15, 8, f.strategy), Z_OK);
        std::vector<uint8_t> out(deflateBound(&z, f.size));
        z.next_in = data.data();
        z.avail_in = static_cast<uInt>(f.size);
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        out.resize(z.total_out);
        deflateEnd(&z);
        EXPECT_TRUE(strict(out));
        // Cut short, it is not.
        EXPECT_FALSE(strict(std::vector<uint8_t>(out.begin(), out.end() - 6)));
    }
}

// Each construct zlib refuses is caught; the crafted streams without one are vouched for.
TEST(DeflateCheck, ConstructsZlibRefusesAreCaught) {
    for (const test::CraftedStream& c : test::kCraftedStreams) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> stream = test::crafted_zlib_stream(c.form);
        EXPECT_EQ(strict(stream), c.zlib_takes);
        // zlib's own verdict, to show the fixture is what it says.
        std::vector<uint8_t> rows(size_t{test::kCraftedHeight} * (test::kCraftedWidth * 3 + 1));
        uLongf size = rows.size();
        EXPECT_EQ(uncompress(rows.data(), &size, stream.data(), stream.size()) == Z_OK,
                  c.zlib_takes);
    }
}

}  // namespace
}  // namespace vesk
