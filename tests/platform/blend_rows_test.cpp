#include "platform/blend_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphs.h"
#include "platform/kit.h"
#include "platform/soft_image.h"
#include "test_support.h"

namespace vesk {
namespace {

int mul255(int a, int b) {
    const int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// Each vector form the processor has (512 and 256 bits) and none (0: the rows decline and
// the compositor draws with pixman), the widest restored after.
class BlendForms : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        if (limit_blend_vector_bits(GetParam()) != GetParam())
            GTEST_SKIP() << "no " << GetParam() << "-bit vector unit";
    }
    void TearDown() override {
        limit_blend_vector_bits(512);
        dxlib_end();
        dxlib_delete_all_soft_images();
    }
    // The rows' own tests need a vector form; without one the rows must decline.
    bool rows_run() {
        const BlendRows none = {};
        const bool ran = blend_premultiplied_rows(none, 255, false);
        EXPECT_EQ(ran, GetParam() != 0);
        return ran;
    }
};

// Every source level over every level below, at a table of opacities: each channel rounds
// as s x m / 255 + b x (255 - a x m / 255) / 255, every product rounded to nearest.
TEST_P(BlendForms, FadeRowsRoundEveryPairOfLevelsExactly) {
    if (!rows_run()) return;
    constexpr int kW = 256 * 256;
    std::vector<uint32_t> src(kW), below(kW), out(kW);
    for (int i = 0; i < kW; ++i) {
        src[i] = static_cast<uint32_t>(i & 255) * 0x01010101u;  // grey, alpha = level
        below[i] = static_cast<uint32_t>(i >> 8) * 0x00010101u | 0xFF000000u;
    }
    const BlendRows rows = {
        .dst = out.data(), .below = below.data(), .src = src.data(), .w = kW, .h = 1};
    for (bool opaque : {true, false}) {
        for (int opacity : {1, 2, 77, 128, 200, 254, 255}) {
            ASSERT_TRUE(blend_premultiplied_rows(rows, opacity, opaque));
            for (int i = 0; i < kW; ++i) {
                const int s = i & 255, b = i >> 8, a = opaque ? 255 : s;
                const int want = mul255(s, opacity) + mul255(b, 255 - mul255(a, opacity));
                ASSERT_EQ(out[i] & 0xFFFFFF, static_cast<uint32_t>(want) * 0x010101u)
                    << "source " << s << " below " << b << " opacity " << opacity
                    << (opaque ? " opaque" : "");
            }
        }
    }
}

// White over black through a mask holding every level once: each pixel shows its level's
// coverage. The vector rows must give every level of every edge exactly what
// rule_coverage gives, tails included.
TEST_P(BlendForms, RuleRowsGiveEveryLevelItsCoverageForEveryEdge) {
    if (!rows_run()) return;
    constexpr int kW = 256 + 3;
    std::vector<uint8_t> mask(kW);
    for (int i = 0; i < kW; ++i)
        mask[i] = static_cast<uint8_t>(i % 256);
    const std::vector<uint32_t> white(kW, 0xFFFFFFFFu), black(kW, 0xFF000000u);
    std::vector<uint32_t> out(kW);
    const BlendRows rows = {
        .dst = out.data(), .below = black.data(), .src = white.data(), .w = kW, .h = 1};
    for (int opacity : {255, 131}) {
        for (int range = -1; range <= 256; ++range) {
            for (int border = -2; border <= 256; ++border) {
                const RuleEdge edge = {.border = border, .range = range, .opacity = opacity};
                ASSERT_TRUE(blend_rule_rows(rows, true, mask.data(), kW, edge));
                for (int i = 0; i < kW; ++i) {
                    const uint32_t m = static_cast<uint32_t>(rule_coverage(mask[i], edge));
                    ASSERT_EQ(out[i], 0xFF000000u | m << 16 | m << 8 | m)
                        << "level " << i % 256 << " border " << border << " range " << range
                        << " opacity " << opacity;
                }
            }
        }
    }
}

// A picture large enough to be written straight to memory gives the pixels its rows give
// one at a time: runs of transparent, opaque and translucent pixels, every edge level.
TEST_P(BlendForms, LargePicturesBlendAsTheirRowsDo) {
    if (!rows_run()) return;
    constexpr int kW = 1024, kH = 256;
    constexpr size_t kSize = size_t{kW} * kH;
    std::vector<uint32_t> src(kSize), below(kSize);
    std::vector<uint8_t> mask(kSize);
    uint32_t seed = 1;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
    for (size_t i = 0; i < kSize; ++i) {
        const uint32_t a = i / 64 % 3 == 0 ? 0 : i / 64 % 3 == 1 ? 255 : next();
        src[i] = a << 24 | next() * a / 255 << 16 | next() * a / 255 << 8 | next() * a / 255;
        below[i] = 0xFF000000u | next() << 16 | next() << 8 | next();
        mask[i] = static_cast<uint8_t>(next());
    }
    // Destinations on whole cache lines.
    std::vector<uint32_t> store_whole(kSize + 16), store_rows(kSize + 16);
    auto lines = [](std::vector<uint32_t>& v) {
        auto* p = v.data();
        while (reinterpret_cast<uintptr_t>(p) % 64 != 0)
            ++p;
        return p;
    };
    uint32_t* whole = lines(store_whole);
    uint32_t* rows = lines(store_rows);
    const RuleEdge edge = {.border = 90, .range = 40, .opacity = 255};
    for (const bool rule : {false, true}) {
        for (const bool opaque : {true, false}) {
            auto blend = [&](uint32_t* dst, size_t at, int h) {
                const BlendRows r = {.dst = dst + at,
                                     .dst_stride = kW,
                                     .below = below.data() + at,
                                     .below_stride = kW,
                                     .src = src.data() + at,
                                     .src_stride = kW,
                                     .w = kW,
                                     .h = h};
                return rule ? blend_rule_rows(r, opaque, mask.data() + at, kW, edge)
                            : blend_premultiplied_rows(r, 200, opaque);
            };
            ASSERT_TRUE(blend(whole, 0, kH));
            for (int y = 0; y < kH; ++y)
                ASSERT_TRUE(blend(rows, size_t{kW} * y, 1));
            EXPECT_TRUE(std::equal(whole, whole + kSize, rows))
                << (rule ? "rule" : "fade") << (opaque ? " opaque" : "");
        }
    }
}

// The compositor's draws, through the rows or through pixman where they decline: every
// source level over every level below, faded and through rule edges (those beyond the
// vector rows' reach included), rounds as the rows do. Rows of 259 pixels end in a tail.
TEST_P(BlendForms, CompositorDrawsRoundEveryPairOfLevelsAsTheRowsDo) {
    constexpr int kW = 256 + 3, kH = 256;
    ASSERT_EQ(test::start_headless_kit(kW, kH), 0);
    auto picture = [&](auto argb) {
        const int si = dxlib_make_soft_image(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint32_t v = argb(x & 255, y);
                std::memcpy(dxlib_get_soft_image_pixels(si) + (y * kW + x) * 4, &v, 4);
            }
        const int g = dxlib_create_graph_from_soft_image(si);
        dxlib_delete_soft_image(si);
        return g;
    };
    auto level = [](int x, int y) { return (x + 7 * y) & 255; };
    const int mask = dxlib_make_grey_soft_image(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            dxlib_get_soft_image_pixels(mask)[y * kW + x] = static_cast<uint8_t>(level(x, y));
    const int rule = dxlib_create_blend_graph_from_soft_image(mask);
    const int below = picture([](int, int y) { return 0xFF000000u | y * 0x010101u; });
    // Premultiplied, white at alpha s is grey s at alpha s; drawn opaque, grey s at alpha 255.
    const int white = picture([](int s, int) { return static_cast<uint32_t>(s) << 24 | 0xFFFFFF; });
    const int grey = picture([](int s, int) { return s * 0x01010101u; });
    struct Draw {
        int graph, trans;
        bool opaque;
    };
    const Draw draws[] = {{white, 1, false}, {grey, 0, true}};
    auto draw_over_below = [&](const Draw& d, int opacity, auto draw) {
        dxlib_set_draw_blend_mode(kBlendAlpha, 255);
        dxlib_draw_graph(0, 0, below, 0);
        dxlib_set_draw_blend_mode(kBlendAlpha, opacity);
        draw(d);
    };
    auto expect = [&](const Draw& d, auto coverage, const std::string& what) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int s = x & 255, a = d.opaque ? 255 : s, m = coverage(x, y);
                const int want = mul255(s, m) + mul255(y, 255 - mul255(a, m));
                uint32_t got;
                std::memcpy(&got, draw_screen_pixels() + (y * kW + x) * 4, 4);
                ASSERT_EQ(got & 0xFFFFFF, static_cast<uint32_t>(want) * 0x010101u)
                    << what << (d.opaque ? " opaque" : "") << ": source " << s << " below " << y
                    << " coverage " << m;
            }
    };
    for (const Draw& d : draws) {
        for (int opacity : {1, 2, 77, 128, 200, 254, 255}) {
            draw_over_below(d, opacity,
                            [](const Draw& d) { dxlib_draw_graph(0, 0, d.graph, d.trans); });
            expect(
                d, [&](int, int) { return opacity; }, "fade at " + std::to_string(opacity));
        }
        for (const RuleEdge& e :
             {RuleEdge{0, 1, 255}, RuleEdge{0, 64, 255}, RuleEdge{100, 64, 255},
              RuleEdge{255, 64, 255}, RuleEdge{60, 64, 128}, RuleEdge{30, 200, 77},
              RuleEdge{-1, 0, 255}, RuleEdge{-40, 64, 255}, RuleEdge{10, 300, 200},
              RuleEdge{300, 64, 255}}) {
            draw_over_below(d, e.opacity, [&](const Draw& d) {
                dxlib_draw_blend_graph(0, 0, d.graph, d.trans, rule, e.border, e.range);
            });
            expect(
                d, [&](int x, int y) { return rule_coverage(level(x, y), e); },
                "rule " + std::to_string(e.border) + "/" + std::to_string(e.range) + " at " +
                    std::to_string(e.opacity));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, BlendForms, ::testing::Values(512, 256, 0));

}  // namespace
}  // namespace vesk
