// Screenshots of vesk-replay runs compared with the stored ones in tests/fixtures/e2e.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/png_image.h"
#include "platform/soft_image.h"
#include "test_support.h"

namespace vesk::test {

// Within 1 per channel of tests/fixtures/e2e/NAME.png (blended pixels may round either way).
// With VESK_UPDATE_FIXTURES set the shot is stored instead.
inline void expect_shot(const std::string& shot, const std::string& name) {
    const std::string stored = source_dir() + "/tests/fixtures/e2e/" + name + ".png";
    if (std::getenv("VESK_UPDATE_FIXTURES") != nullptr) {
        std::filesystem::copy_file(shot, stored, std::filesystem::copy_options::overwrite_existing);
        return;
    }
    const int a = load_png_soft_image(shot), b = load_png_soft_image(stored);
    ASSERT_NE(a, -1) << shot;
    ASSERT_NE(b, -1) << stored;
    int aw = 0, ah = 0, bw = 0, bh = 0;
    dxlib_get_soft_image_size(a, &aw, &ah);
    dxlib_get_soft_image_size(b, &bw, &bh);
    ASSERT_EQ(aw, bw);
    ASSERT_EQ(ah, bh);
    const uint8_t* pa = dxlib_get_soft_image_pixels(a);
    const uint8_t* pb = dxlib_get_soft_image_pixels(b);
    int worst = 0;
    for (size_t i = 0; i < static_cast<size_t>(aw) * ah * 4; ++i)
        if (i % 4 != 3) worst = std::max(worst, std::abs(int{pa[i]} - int{pb[i]}));
    EXPECT_LE(worst, 1) << name;
    dxlib_delete_soft_image(a);
    dxlib_delete_soft_image(b);
}

}  // namespace vesk::test
