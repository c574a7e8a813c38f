#include "platform/png_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "platform/soft_image.h"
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

}  // namespace
}  // namespace vesk
