/*
 * Tests of the graph compositor, run on a headless 16x8 back buffer. Each test builds graphs from
 * soft images with the fixture helpers and draws them with blend modes, opacities, sub-rectangles,
 * stretches and rule masks. It then reads back-buffer pixels as 0xRRGGBB and compares them with
 * values it works out itself, exactly or within one step per channel. Blend mode, opacity and draw
 * mode are shared draw state that lasts between calls, so tests set them before the draws that
 * depend on them. Some tests also read draw_state.opacity and kit_state.presented_frames directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphs.h"
#include "platform/kit.h"
#include "platform/png_reader/png_reader.h"
#include "platform/soft_image.h"
#include "test_support.h"

namespace vesk {
namespace {

// A headless kit with a small back buffer, fresh for every test.
class Compositor : public ::testing::Test {
  protected:
    // at() and fill_screen use kW as the row stride, so the back buffer is taken to be packed at 4
    // bytes a pixel with no padding.
    static constexpr int kW = 16, kH = 8;

    // ASSERT in SetUp stops the test at once if the kit does not start (any nonzero result).
    void SetUp() override { ASSERT_EQ(test::start_headless_kit(kW, kH), 0); }
    // Ends the kit, then deletes every soft image, including ones tests make and never delete
    // themselves, such as rule masks and the 3x1 image used for the failed update.
    void TearDown() override {
        dxlib_end();
        dxlib_delete_all_soft_images();
    }

    // A graph of w x h whose pixel (x, y) is f(x, y) as 0xAARRGGBB.
    template <typename F>
    int graph(int w, int h, F f) {
        // Each value is copied with memcpy in host byte order. On a little-endian host the bytes
        // land as B, G, R, A, the order the PNG test later reads back.
        int si = dxlib_make_soft_image(w, h);
        uint8_t* p = dxlib_get_soft_image_pixels(si);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t v = f(x, y);
                std::memcpy(p + (y * w + x) * 4, &v, 4);
            }
        // The soft image can be deleted straight away because the graph keeps its own copy of the
        // pixels, as GraphsAreIndependentCopiesOfTheirSoftImages checks.
        int g = dxlib_create_graph_from_soft_image(si);
        dxlib_delete_soft_image(si);
        return g;
    }
    int solid(int w, int h, uint32_t argb) {
        return graph(w, h, [&](int, int) { return argb; });
    }
    // Back-buffer pixel as 0xRRGGBB.
    uint32_t at(int x, int y) {
        // The top byte is masked off, so the back buffer's alpha never takes part in any
        // comparison.
        uint32_t v;
        std::memcpy(&v, draw_screen_pixels() + (y * kW + x) * 4, 4);
        return v & 0xFFFFFF;
    }
    void fill_screen(uint32_t rgb) {
        // Blend mode none at 255 makes the box replace pixels. The mode stays none afterwards, so
        // a test that wants alpha blending after a fill must set it again.
        dxlib_set_draw_blend_mode(kBlendNone, 255);
        dxlib_draw_box(0, 0, kW, kH, rgb, 1);
    }
};

// Shift 0 gives blue, 8 gives green and 16 gives red.
int channel(uint32_t v, int shift) {
    return (v >> shift) & 0xFF;
}

// Checks blue, green and red separately, each within the tolerance; the alpha byte is never
// compared.
void expect_near_rgb(uint32_t got, uint32_t want, int tolerance, const char* what) {
    for (int shift : {0, 8, 16})
        EXPECT_LE(std::abs(channel(got, shift) - channel(want, shift)), tolerance)
            << what << std::hex << " got " << got << " want " << want;
}

// Source alpha is 0, 80 and 160 across the three columns. A draw with trans 0 must ignore it and
// copy the colour bytes as they are.
TEST_F(Compositor, OpaqueDrawCopiesColoursExactlyAndIgnoresAlpha) {
    // Alpha varies over the picture; an opaque draw must show the colours unchanged.
    int g = graph(3, 2, [](int x, int y) {
        return static_cast<uint32_t>((x * 80) << 24 | (10 + x) << 16 | (20 + y) << 8 | (30 + x));
    });
    EXPECT_EQ(dxlib_draw_graph(2, 1, g, 0), 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            // Example: screen (3, 1) holds source (1, 0), whose red is 11, green 20 and blue 31,
            // so the expected value is 0x0B141F. The untouched back buffer is expected to be
            // black.
            uint32_t want =
                inside
                    ? static_cast<uint32_t>((10 + x - 2) << 16 | (20 + y - 1) << 8 | (30 + x - 2))
                    : 0;
            EXPECT_EQ(at(x, y), want) << x << "," << y;
        }
    // Opaque with an opacity: the opacity alone blends.
    fill_screen(0x000000);
    dxlib_set_draw_blend_mode(kBlendAlpha, 128);
    // The alpha is 0, so with trans 0 only the opacity of 128 weighs white over black, giving
    // about 0x808080. With trans 1 the weight is 0 x 128, so nothing shows.
    int transparent_white = solid(1, 1, 0x00FFFFFF);
    dxlib_draw_graph(0, 0, transparent_white, 0);
    expect_near_rgb(at(0, 0), 0x808080, 1, "opaque at 128");
    dxlib_draw_graph(1, 0, transparent_white, 1);  // with transparency it is invisible
    EXPECT_EQ(at(1, 0), 0u);
}

TEST_F(Compositor, AlphaBlendUsesGraphAlphaTimesOpacity) {
    // 13 pixels a row, so that whole vector blocks and a tail are both covered.
    const int alphas[13] = {255, 128, 0, 1, 64, 200, 254, 255, 0, 77, 128, 255, 3};
    // Colours step per column and row so that each pixel differs. Its alpha comes from the alphas
    // table and covers 0, 1, 254, 255 and values between.
    auto src = [&](int x, int y) {
        return static_cast<uint32_t>(alphas[x]) << 24 | (0xC83214 + x * 0x030507 + y * 0x0A0000);
    };
    const uint32_t dst = 0x1478F0;
    int g = graph(13, 3, src);
    // Opacity 0 and 1 check the bottom of the range, where almost nothing or nothing may show.
    for (int opacity : {255, 128, 1, 0}) {
        fill_screen(dst);
        dxlib_set_draw_blend_mode(kBlendAlpha, opacity);
        dxlib_draw_graph(1, 2, g, 1);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 13; ++x) {
                uint32_t s = src(x, y), want = 0;
                // k is the combined weight alpha x opacity / 255^2. Example: alpha 128 at opacity
                // 255 gives k about 0.502. Source blue 27 over dst blue 240 then gives 27 x 0.502
                // + 240 x 0.498 + 0.5, which truncates to 133. The tolerance of 1 allows for
                // integer rounding in the compositor.
                double k = alphas[x] * opacity / 65025.0;
                for (int shift : {0, 8, 16})
                    want |= static_cast<uint32_t>(channel(s, shift) * k +
                                                  channel(dst, shift) * (1 - k) + 0.5)
                            << shift;
                expect_near_rgb(at(x + 1, y + 2), want, 1, "blend");
            }
        // Columns 0 and 14 lie just outside the drawn span of 1 to 13, so they must keep the fill
        // colour exactly.
        EXPECT_EQ(at(0, 2), dst);
        EXPECT_EQ(at(14, 2), dst);
    }
}

TEST_F(Compositor, OpacityStaysUntilSetAgainAndIsClamped) {
    int white = solid(1, 1, 0xFFFFFFFF);
    fill_screen(0);
    // White at 64 over black gives about 0x404040. The second draw, with no new call to set the
    // mode, must give the same value.
    dxlib_set_draw_blend_mode(kBlendAlpha, 64);
    dxlib_draw_graph(0, 0, white, 1);
    dxlib_draw_graph(1, 0, white, 1);
    expect_near_rgb(at(0, 0), 0x404040, 1, "first");
    EXPECT_EQ(at(1, 0), at(0, 0));

    // Out-of-range opacities are clamped into 0 to 255 when set, not rejected. 300 becomes 255 and
    // draws full white; -5 becomes 0 and draws nothing.
    dxlib_set_draw_blend_mode(kBlendAlpha, 300);
    EXPECT_EQ(draw_state.opacity, 255);
    dxlib_draw_graph(2, 0, white, 1);
    EXPECT_EQ(at(2, 0), 0xFFFFFFu);
    dxlib_set_draw_blend_mode(kBlendAlpha, -5);
    EXPECT_EQ(draw_state.opacity, 0);
    dxlib_draw_graph(3, 0, white, 1);
    EXPECT_EQ(at(3, 0), 0u);
    EXPECT_EQ(dxlib_set_draw_blend_mode(7, 10), -1);  // unknown mode: nothing changes
    EXPECT_EQ(draw_state.opacity, 0);
}

TEST_F(Compositor, SubRectanglesClipAtEveryEdge) {
    // 4x4 picture with distinct colours, cut at (1, 1) size 3 x 3, drawn at positions that
    // cross each edge of the 8x8 back buffer.
    auto colour = [](int x, int y) {
        // Red holds x + 1 and green holds y + 1, so every source pixel is distinct and any shift
        // or flip in the clipped copy shows up.
        return static_cast<uint32_t>(0xFF000000u | (x + 1) << 16 | (y + 1) << 8 | 7);
    };
    int g = graph(4, 4, colour);
    struct Case {
        int x, y;
    } cases[] = {{-2, 3}, {6, 3}, {3, -2}, {3, 6}, {-2, -2}, {7, 7}, {-3, 0}, {8, 0}};
    for (const Case& c : cases) {
        fill_screen(0);
        EXPECT_EQ(dxlib_draw_rect_graph(c.x, c.y, 1, 1, 3, 3, g, 0), 0);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Example: for case (-2, 3), screen (0, 3) gives i = 2 and j = 0, which is source
                // (3, 1), so the expected value is 0x040207. Case (-3, 0) lies wholly off the left
                // edge and must change nothing.
                int i = x - c.x, j = y - c.y;
                bool inside = i >= 0 && i < 3 && j >= 0 && j < 3;
                uint32_t want = inside ? colour(i + 1, j + 1) & 0xFFFFFF : 0;
                ASSERT_EQ(at(x, y), want) << c.x << "," << c.y << " at " << x << "," << y;
            }
    }
    // A source rectangle reaching past the graph is cut to it.
    fill_screen(0);
    // The source starts at (2, 2) in a 4x4 graph, so only 2x2 pixels exist. Screen (1, 1) shows
    // source (3, 3), and screen (2, 2) falls past the cut.
    dxlib_draw_rect_graph(0, 0, 2, 2, 10, 10, g, 0);
    EXPECT_EQ(at(1, 1), colour(3, 3) & 0xFFFFFF);
    EXPECT_EQ(at(2, 2), 0u);
}

TEST_F(Compositor, BilinearStretchOfTwoByTwo) {
    // Columns: black | white; rows identical, so each row ramps across.
    int g = graph(2, 2, [](int x, int) { return x ? 0xFFFFFFFFu : 0xFF000000u; });
    dxlib_set_draw_mode(kDrawModeBilinear);
    fill_screen(0x0000FF);
    EXPECT_EQ(dxlib_draw_extend_graph(0, 0, 4, 4, g, 0), 0);
    // Across the four columns the values ramp from black to white, each within 1 per channel. The
    // two source columns are black and white.
    const int want[4] = {0, 64, 191, 255};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            int v = want[x];
            expect_near_rgb(at(x, y), static_cast<uint32_t>(v << 16 | v << 8 | v), 1, "bilinear");
        }
    // Pixels just past the 4x4 destination keep the blue fill, so the stretch does not spill over
    // its right or bottom edge.
    EXPECT_EQ(at(4, 0), 0x0000FFu);
    EXPECT_EQ(at(0, 4), 0x0000FFu);

    // In nearest mode the first two destination columns take the black source column and the last
    // two take the white one.
    dxlib_set_draw_mode(kDrawModeNearest);
    dxlib_draw_extend_graph(0, 0, 4, 4, g, 0);
    EXPECT_EQ(at(1, 0), 0u);
    EXPECT_EQ(at(2, 0), 0xFFFFFFu);

    // Reversed or empty rectangles draw nothing and still succeed.
    fill_screen(0x0000FF);
    // The right edge is left of the left edge, the bottom is above the top, and the third call has
    // zero width. Each returns 0 and leaves the whole buffer blue.
    EXPECT_EQ(dxlib_draw_extend_graph(4, 0, 0, 4, g, 0), 0);
    EXPECT_EQ(dxlib_draw_extend_graph(0, 4, 4, 0, g, 0), 0);
    EXPECT_EQ(dxlib_draw_extend_graph(2, 2, 2, 6, g, 0), 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(at(x, y), 0x0000FFu);
    // Partly off screen: the visible part is the same as in an unclipped stretch.
    dxlib_draw_extend_graph(-4, 0, 4, 8, g, 0);  // 8 wide: left half off screen
    EXPECT_EQ(at(0, 0) & 0xFF, at(1, 0) & 0xFF) << "the right half is all white";
    EXPECT_EQ(at(3, 0), 0xFFFFFFu);
}

TEST_F(Compositor, RuleBlendDrawsWhereTheMaskLiesAboveTheBorder) {
    // Capture picture: white; the scene below: black. Mask levels across one row.
    const int levels[8] = {0, 1, 2, 64, 127, 128, 160, 255};
    // A grey soft image holds one byte per pixel, so mask pixel i is byte i.
    int mask = dxlib_make_grey_soft_image(8, 1);
    for (int i = 0; i < 8; ++i)
        dxlib_get_soft_image_pixels(mask)[i] = static_cast<uint8_t>(levels[i]);
    int rule = dxlib_create_blend_graph_from_soft_image(mask);
    int white = solid(8, 1, 0xFFFFFFFF);
    ASSERT_GE(rule, 0);
    struct Case {
        int border, range;
        // The wants follow the coverage rule written out later in
        // FadesAndRuleBlendsRoundExactlyAsAlways: t = level - border, coverage 0 if t <= 0, else
        // min(255, t x 255 / (range + 1)). Example: border 0 and range 64 at level 64 gives 64 x
        // 255 / 65 = 251, which is partly drawn. At level 127 the value is capped at 255.
        int want[8];  // -1: partly drawn (strictly between 0 and 255)
    } cases[] = {
        {0, 1, {0, -1, 255, 255, 255, 255, 255, 255}},
        {0, 64, {0, -1, -1, -1, 255, 255, 255, 255}},
        {128, 1, {0, 0, 0, 0, 0, 0, 255, 255}},
        {128, 64, {0, 0, 0, 0, 0, 0, -1, 255}},
        {255, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
        {255, 64, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        fill_screen(0);
        // Opacity is set to 255 for every case so that only the mask decides coverage.
        dxlib_set_draw_blend_mode(kBlendAlpha, 255);
        EXPECT_EQ(dxlib_draw_blend_graph(0, 0, white, 0, rule, c.border, c.range), 0);
        for (int i = 0; i < 8; ++i) {
            int got = static_cast<int>(at(i, 0) & 0xFF);
            if (c.want[i] < 0) {
                EXPECT_GT(got, 0) << c.border << "/" << c.range << " level " << levels[i];
                EXPECT_LT(got, 255) << c.border << "/" << c.range << " level " << levels[i];
            } else {
                EXPECT_EQ(got, c.want[i]) << c.border << "/" << c.range << " level " << levels[i];
            }
        }
    }
    // The soft edge rises with the level.
    fill_screen(0);
    // A range of 255 spreads the edge over the whole level scale, so coverage must never fall as
    // the level rises along the row.
    dxlib_draw_blend_graph(0, 0, white, 0, rule, 0, 255);
    for (int i = 1; i < 8; ++i)
        EXPECT_GE(at(i, 0) & 0xFF, at(i - 1, 0) & 0xFF);
    // An invalid rule handle or an invalid graph handle fails with -1.
    EXPECT_EQ(dxlib_draw_blend_graph(0, 0, white, 0, -1, 0, 1), -1);
    EXPECT_EQ(dxlib_draw_blend_graph(0, 0, -1, 0, rule, 0, 1), -1);
}

// A channel s of a picture with alpha a shown at coverage m over a channel d below, as the
// compositor has always rounded it: s' x m / 255 + d x (255 - a x m / 255) / 255, with s'
// = s x a / 255 and every product rounded to nearest (a is 255 for a draw made opaque).
int mul255(int a, int b) {
    // Rounds a x b / 255 to the nearest integer using shifts. Example: a = b = 128 gives t =
    // 16512, and (16512 + 64) >> 8 = 64, matching 16384 / 255 = 64.25. For 255 x 255 it gives 255,
    // so inputs from 0 to 255 stay in 0 to 255.
    const int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}
int blended_channel(int s, int a, int d, int m) {
    // Premultiplies the source by its alpha, scales it by coverage, and adds the background
    // weighted by what the source leaves uncovered. Example: s = 200, a = 255, d = 100, m = 128
    // gives 100 + mul255(100, 127) = 100 + 50 = 150.
    return mul255(mul255(s, a), m) + mul255(d, 255 - mul255(a, m));
}

TEST_F(Compositor, FadesAndRuleBlendsRoundExactlyAsAlways) {
    // 13 pixels a row (whole vector blocks and a tail); channels spread over 0-255.
    auto spread = [](int x, int y, int k) {
        // Masking with 255 keeps each channel in 0 to 255 while spreading the values widely over
        // the picture.
        return static_cast<uint32_t>((x * 23 + y * 67 + k * 101) & 255);
    };
    auto colour = [&](int x, int y, int k) {
        return spread(x, y, k) << 16 | spread(x, y, k + 1) << 8 | spread(x, y, k + 2);
    };
    // The picture's alpha varies: drawn opaque it must not count.
    const int picture =
        graph(13, kH, [&](int x, int y) { return (x * 40u & 255) << 24 | colour(x, y, 0); });
    const int opaque_picture =
        graph(13, kH, [&](int x, int y) { return 0xFF000000u | colour(x, y, 5); });
    const int below = graph(kW, kH, [&](int x, int y) { return 0xFF000000u | colour(x, y, 3); });
    // The picture drawn at (1, 0) with or without its alpha.
    struct Draw {
        int graph, trans;
    };
    // The three draws are: the picture with its alpha ignored (a = 255), the picture with its
    // alpha, and a fully opaque picture drawn with transparency, which must equal an opaque draw.
    const Draw draws[] = {{picture, 0}, {picture, 1}, {opaque_picture, 1}};
    auto expect_blended = [&](const Draw& draw, auto coverage, const std::string& what) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint32_t s = 0, want = 0;
                int a = 255;
                // Outside columns 1 to 13, m is 0 and s is 0. blended_channel then returns
                // mul255(d, 255), which is exactly d, so the background must come through
                // unchanged there.
                const bool inside = x >= 1 && x < 14;
                const uint32_t d = colour(x, y, 3);
                const int m = inside ? coverage(x - 1, y) : 0;
                if (inside) s = draw.graph == picture ? colour(x - 1, y, 0) : colour(x - 1, y, 5);
                // Repeats the alpha pattern the picture was built with, at x - 1 because the
                // picture is drawn one column in.
                if (draw.graph == picture && draw.trans != 0) a = (x - 1) * 40 & 255;
                for (int shift : {0, 8, 16})
                    want |= static_cast<uint32_t>(
                                blended_channel(channel(s, shift), a, channel(d, shift), m))
                            << shift;
                // ASSERT_EQ with no tolerance: the compositor must round exactly as mul255 does,
                // in every pixel and for every opacity.
                ASSERT_EQ(at(x, y), want)
                    << what << " trans " << draw.trans << " at " << x << "," << y;
            }
    };
    for (int opacity : {1, 2, 31, 127, 128, 129, 200, 223, 254}) {
        for (const Draw& draw : draws) {
            dxlib_set_draw_blend_mode(kBlendAlpha, 255);
            // The scene is cleared and the background drawn at full opacity before each draw.
            // Every check therefore starts from the same known d.
            dxlib_clear_draw_screen();
            dxlib_draw_graph(0, 0, below, 0);
            dxlib_set_draw_blend_mode(kBlendAlpha, opacity);
            dxlib_draw_graph(1, 0, draw.graph, draw.trans);
            expect_blended(
                draw, [&](int, int) { return opacity; }, "fade at " + std::to_string(opacity));
        }
    }
    // Rule blends: the mask level of a pixel gives its coverage.
    const int mask = dxlib_make_grey_soft_image(13, kH);
    // Mask levels cover the whole 0 to 255 range over the 13 x kH picture, so each case meets
    // pixels below, at and above its border.
    auto level = [](int x, int y) { return (x * 37 + y * 11) & 255; };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < 13; ++x)
            dxlib_get_soft_image_pixels(mask)[y * 13 + x] = static_cast<uint8_t>(level(x, y));
    const int rule = dxlib_create_blend_graph_from_soft_image(mask);
    struct Case {
        int border, range, opacity;
    } cases[] = {{0, 1, 255},   {0, 64, 255},   {100, 64, 255}, {191, 64, 255},
                 {128, 1, 255}, {255, 64, 255}, {60, 64, 128},  {30, 200, 77},
                 {-1, 0, 255},  {-40, 64, 255}, {10, 300, 200}, {300, 64, 255}};
    for (const Case& c : cases) {
        for (const Draw& draw : draws) {
            dxlib_set_draw_blend_mode(kBlendAlpha, 255);
            dxlib_clear_draw_screen();
            dxlib_draw_graph(0, 0, below, 0);
            dxlib_set_draw_blend_mode(kBlendAlpha, c.opacity);
            dxlib_draw_blend_graph(1, 0, draw.graph, draw.trans, rule, c.border, c.range);
            const auto coverage = [&](int x, int y) {
                const int t = level(x, y) - c.border;
                const int a = t <= 0 ? 0 : std::min(255, t * 255 / (c.range + 1));
                // Mask coverage is then scaled by the opacity, so a rule blend at opacity 128 is
                // never more than half covered.
                return mul255(a, c.opacity);
            };
            expect_blended(draw, coverage,
                           "rule " + std::to_string(c.border) + "/" + std::to_string(c.range));
        }
    }
}

TEST_F(Compositor, CaptureAfterFlipHoldsTheLastFrame) {
    int pic = graph(kW, kH, [](int x, int y) {
        return static_cast<uint32_t>(0xFF000000u | x * 20 << 16 | y * 20);
    });
    dxlib_draw_graph(0, 0, pic, 0);
    // The back buffer is copied before the flip so that the capture can be checked against the
    // exact frame that was flipped.
    std::vector<uint8_t> frame(draw_screen_pixels(), draw_screen_pixels() + kW * kH * 4);
    ASSERT_EQ(dxlib_screen_flip(), 0);
    int capture = dxlib_make_graph(6, 6);
    // The rectangle (1, 2) to (7, 8) is 6x6, matching the graph it is copied into.
    ASSERT_EQ(dxlib_get_draw_screen_graph(1, 2, 7, 8, capture), 0);
    dxlib_clear_draw_screen();
    // Drawn with transparency: the capture is opaque.
    dxlib_draw_graph(1, 2, capture, 1);
    for (int y = 2; y < 8; ++y)
        for (int x = 1; x < 7; ++x) {
            uint32_t want;
            std::memcpy(&want, &frame[(y * kW + x) * 4], 4);
            // Exact equality with trans 1 shows that the captured pixels were stored with full
            // alpha.
            ASSERT_EQ(at(x, y), want & 0xFFFFFF) << x << "," << y;
        }
    EXPECT_EQ(at(0, 0), 0u);
    // A capture into an invalid graph handle fails with -1.
    EXPECT_EQ(dxlib_get_draw_screen_graph(0, 0, 4, 4, -1), -1);
}

TEST_F(Compositor, GraphsAreIndependentCopiesOfTheirSoftImages) {
    int si = dxlib_make_soft_image(2, 1);
    // The arguments are red, green, blue and alpha, as the expected 0x0A141E shows.
    dxlib_fill_soft_image(si, 10, 20, 30, 255);
    int g = dxlib_create_graph_from_soft_image(si);
    dxlib_fill_soft_image(si, 200, 100, 50, 255);
    dxlib_draw_graph(0, 0, g, 1);
    EXPECT_EQ(at(0, 0), 0x0A141Eu);
    // Updating copies the soft image's current pixels, 200, 100 and 50, into the graph. The graph
    // keeps showing them after the soft image is deleted.
    ASSERT_EQ(dxlib_update_graph_from_soft_image(g, si), 0);  // a new movie frame
    dxlib_delete_soft_image(si);
    dxlib_draw_graph(0, 0, g, 1);
    EXPECT_EQ(at(1, 0), 0xC86432u);
    // A soft image whose size differs from the graph (3x1 against 2x1) is refused.
    EXPECT_EQ(dxlib_update_graph_from_soft_image(g, dxlib_make_soft_image(3, 1)), -1);
    // An XRGB picture makes an opaque graph whatever its fourth byte holds.
    int x = dxlib_make_xrgb_soft_image(1, 1);
    dxlib_fill_soft_image(x, 1, 2, 3, 0);
    dxlib_draw_graph(3, 0, dxlib_create_graph_from_soft_image(x), 1);
    EXPECT_EQ(at(3, 0), 0x010203u);
}

TEST_F(Compositor, FarOffCoordinatesDrawNothing) {
    int g = solid(2, 2, 0xFFFFFFFF);
    fill_screen(0);
    // The largest and smallest int. Spans between them would overflow if computed naively in int.
    const int far = 2147483647, near_far = -2147483647 - 1;
    EXPECT_EQ(dxlib_draw_graph(near_far, far, g, 1), 0);
    EXPECT_EQ(dxlib_draw_rect_graph(0, 0, near_far, near_far, far, far, g, 0), 0);
    EXPECT_EQ(dxlib_draw_extend_graph(near_far, near_far, far, far, g, 0), 0);
    // The outline of a box this large lies entirely off screen, so (5, 5) stays black. The filled
    // box at 387 covers the whole screen red, since fill_screen left the blend mode at none.
    EXPECT_EQ(dxlib_draw_box(near_far, near_far, far, far, 0xFF0000, 0), 0);
    EXPECT_EQ(at(5, 5), 0u);
    dxlib_draw_box(near_far, near_far, far, far, 0xFF0000, 1);
    EXPECT_EQ(at(5, 5), 0xFF0000u);
    // A capture whose corner lies far off takes nothing.
    const int capture = dxlib_make_graph(4, 4);
    // The capture rectangle starts far beyond the buffer, so it overlaps nothing and the call
    // fails.
    EXPECT_EQ(dxlib_get_draw_screen_graph(far - 1, 0, far, 4, capture), -1);
}

TEST_F(Compositor, HandlesAreNeverReusedAndDeleteAllVoidsEveryGraph) {
    int a = solid(1, 1, 0xFFFFFFFF);
    int b = solid(1, 1, 0xFFFFFFFF);
    EXPECT_EQ(dxlib_delete_graph(a), 0);
    // Deleting an already deleted handle fails rather than succeeding twice.
    EXPECT_EQ(dxlib_delete_graph(a), -1);
    int c = solid(1, 1, 0xFFFFFFFF);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    // Handle 0 is treated as invalid, the same as a negative, deleted or never-issued handle, by
    // every draw call.
    for (int bad : {-1, a, 0, 9999}) {
        EXPECT_EQ(dxlib_draw_graph(0, 0, bad, 1), -1) << bad;
        EXPECT_EQ(dxlib_draw_rect_graph(0, 0, 0, 0, 1, 1, bad, 1), -1) << bad;
        EXPECT_EQ(dxlib_draw_extend_graph(0, 0, 2, 2, bad, 1), -1) << bad;
    }
    // A valid handle drawn wholly off screen still succeeds; clipping to nothing is not an error.
    EXPECT_EQ(dxlib_draw_graph(100, 100, c, 1), 0);  // off screen but valid
    dxlib_delete_all_graphs();
    EXPECT_FALSE(dxlib_is_graph(b));
    EXPECT_FALSE(dxlib_is_graph(c));
    EXPECT_EQ(dxlib_draw_graph(0, 0, c, 1), -1);
    int d = dxlib_make_graph(2, 2);
    // Handles keep increasing even after deleting all graphs, so an old handle can never name a
    // new graph.
    EXPECT_GT(d, c);
    // Sizes and sources that make no graph.
    EXPECT_EQ(dxlib_make_graph(0, 5), -1);
    // 16385 is one past 16384, which the test treats as the largest width allowed.
    EXPECT_EQ(dxlib_make_graph(16385, 1), -1);
    EXPECT_EQ(dxlib_create_graph_from_soft_image(-1), -1);
    // A grey soft image makes blend graphs (rule masks), not drawable graphs.
    EXPECT_EQ(dxlib_create_graph_from_soft_image(dxlib_make_grey_soft_image(2, 2)), -1);
}

TEST_F(Compositor, BoxesFillAndOutlineClipped) {
    fill_screen(0);
    // Corners are swapped into order and the far edges are exclusive. The fill covers x from -3 to
    // 5 and y from 2 to 5, so (6, 5) and (0, 6) stay black.
    dxlib_draw_box(6, 6, -3, 2, 0xFF0000, 1);  // corners in reverse order, off the left edge
    EXPECT_EQ(at(0, 2), 0xFF0000u);
    EXPECT_EQ(at(5, 5), 0xFF0000u);
    EXPECT_EQ(at(6, 5), 0u);
    EXPECT_EQ(at(0, 6), 0u);
    fill_screen(0);
    // With the bottom edge exclusive, a box from y 1 to 3 has two rows, and both are border rows.
    dxlib_draw_box(1, 1, 5, 3, 0x00FF00, 0);  // two rows high: top and bottom rows only
    for (int x = 1; x < 5; ++x) {
        EXPECT_EQ(at(x, 1), 0x00FF00u);
        EXPECT_EQ(at(x, 2), 0x00FF00u);
    }
    EXPECT_EQ(at(5, 1), 0u);
    fill_screen(0);
    // In a four-row outline, row 3 has only its left (x 1) and right (x 4) edge pixels set; the
    // inside stays black.
    dxlib_draw_box(1, 1, 5, 5, 0x00FF00, 0);
    EXPECT_EQ(at(1, 3), 0x00FF00u);
    EXPECT_EQ(at(4, 3), 0x00FF00u);
    EXPECT_EQ(at(2, 3), 0u);
    fill_screen(0);
    dxlib_set_draw_blend_mode(kBlendAlpha, 128);
    dxlib_draw_box(0, 0, 1, 1, 0xFFFFFF, 1);
    expect_near_rgb(at(0, 0), 0x808080, 1, "box opacity");
}

TEST_F(Compositor, BackBufferSurvivesFlipAndSavesAsPng) {
    fill_screen(0x123456);
    // A flip keeps the back buffer's contents, so the fill is still readable afterwards.
    dxlib_screen_flip();
    EXPECT_EQ(at(3, 3), 0x123456u);
    dxlib_draw_box(2, 1, 3, 2, 0xFF8001, 1);
    std::string path = ::testing::TempDir() + "vesk_back_buffer.png";
    ASSERT_EQ(dxlib_save_draw_screen_png(path), 0);
    int back = load_png_soft_image(path);
    std::remove(path.c_str());
    ASSERT_GE(back, 0);
    int w = 0, h = 0;
    dxlib_get_soft_image_size(back, &w, &h);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    const uint8_t* p = dxlib_get_soft_image_pixels(back);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* q = p + (y * kW + x) * 4;
            // Bytes come back in B, G, R, A order. Every pixel must match the buffer's colours and
            // be fully opaque.
            ASSERT_EQ(static_cast<uint32_t>(q[2] << 16 | q[1] << 8 | q[0]), at(x, y));
            ASSERT_EQ(q[3], 255);
        }
    // Saving into a folder that does not exist returns -1.
    EXPECT_EQ(dxlib_save_draw_screen_png("/nonexistent-folder/x.png"), -1);
}

// A frame of a background, a translucent sprite and a glyph-like patch, as the renderer
// draws one: clear first.
struct SceneGraphs {
    int background, sprite, patch;
};

// The opacity is reset to 255 after the sprite so that the patch is not faded too. The clear comes
// first, so every call redraws the whole frame.
void draw_scene(const SceneGraphs& g, int sprite_x, int opacity) {
    dxlib_set_draw_blend_mode(kBlendAlpha, 255);
    dxlib_clear_draw_screen();
    dxlib_draw_graph(0, 0, g.background, 0);
    dxlib_set_draw_blend_mode(kBlendAlpha, opacity);
    dxlib_draw_graph(sprite_x, 1, g.sprite, 1);
    dxlib_set_draw_blend_mode(kBlendAlpha, 255);
    dxlib_draw_graph(10, 4, g.patch, 1);
}

TEST_F(Compositor, UnchangedFrameIsNotPresentedYetEveryReadSeesThePicture) {
    const SceneGraphs g = {
        graph(kW, kH, [](int x, int y) { return 0xFF000000u | x * 15 << 16 | y * 30 << 8; }),
        graph(5, 5,
              [](int x, int y) { return static_cast<uint32_t>(x * 50 << 24 | y * 40 | 0x800000); }),
        solid(3, 2, 0xC0FFFFFF)};
    draw_scene(g, 2, 200);
    ASSERT_EQ(dxlib_screen_flip(), 0);
    // The presented-frame count is taken after a first real present, so later identical frames can
    // be checked to add nothing.
    uint64_t presented = kit_state.presented_frames;
    const std::vector<uint8_t> picture(draw_screen_pixels(), draw_screen_pixels() + kW * kH * 4);

    for (int frame = 0; frame < 3; ++frame) {
        draw_scene(g, 2, 200);
        ASSERT_EQ(dxlib_screen_flip(), 0);
    }
    EXPECT_EQ(kit_state.presented_frames, presented);
    // The clear and draws of an unchanged frame were never carried out, yet a capture, the
    // pixels and a PNG shot all hold the whole picture.
    draw_scene(g, 2, 200);
    const int capture = dxlib_make_graph(kW, kH);
    ASSERT_EQ(dxlib_get_draw_screen_graph(0, 0, kW, kH, capture), 0);
    // Reading the pixels must give the full picture even though this frame's draws were not
    // presented.
    EXPECT_EQ(std::memcmp(draw_screen_pixels(), picture.data(), picture.size()), 0);
    const std::string path = ::testing::TempDir() + "vesk_unchanged_frame.png";
    ASSERT_EQ(dxlib_save_draw_screen_png(path), 0);
    const int shot = load_png_soft_image(path);
    std::remove(path.c_str());
    ASSERT_GE(shot, 0);
    dxlib_clear_draw_screen();
    // The capture is drawn back over a cleared screen so that its content can be compared pixel by
    // pixel with the saved picture.
    dxlib_draw_graph(0, 0, capture, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint32_t want, got;
            std::memcpy(&want, &picture[(y * kW + x) * 4], 4);
            std::memcpy(&got, dxlib_get_soft_image_pixels(shot) + (y * kW + x) * 4, 4);
            ASSERT_EQ(at(x, y), want & 0xFFFFFF) << x << "," << y;
            ASSERT_EQ(got & 0xFFFFFF, want & 0xFFFFFF) << x << "," << y;
        }

    // A new picture in a drawn graph is a change, as is a move.
    draw_scene(g, 2, 200);
    ASSERT_EQ(dxlib_screen_flip(), 0);
    presented = kit_state.presented_frames;
    const int si = dxlib_make_soft_image(3, 2);
    dxlib_fill_soft_image(si, 0, 255, 0, 255);
    // The patch's pixels change but its handle, position and opacity stay the same. The next frame
    // must still count as changed.
    ASSERT_EQ(dxlib_update_graph_from_soft_image(g.patch, si), 0);
    draw_scene(g, 2, 200);
    ASSERT_EQ(dxlib_screen_flip(), 0);
    EXPECT_EQ(kit_state.presented_frames, presented + 1);
    // (11, 5) lies inside the 3x2 patch drawn at (10, 4), and the new pixels are opaque green.
    EXPECT_EQ(at(11, 5), 0x00FF00u);
    draw_scene(g, 3, 200);
    ASSERT_EQ(dxlib_screen_flip(), 0);
    // Moving the sprite one column right is a change as well, so a second frame is presented.
    EXPECT_EQ(kit_state.presented_frames, presented + 2);
}

// A scene with a picture of the whole screen faded over it, as a crossfade draws a frame.
void crossfade_frame(const auto& g, int sprite_x, int opacity) {
    dxlib_set_draw_blend_mode(kBlendAlpha, 255);
    dxlib_clear_draw_screen();
    dxlib_draw_graph(0, 0, g.background, 0);
    dxlib_draw_graph(sprite_x, 1, g.sprite, 1);
    dxlib_set_draw_blend_mode(kBlendAlpha, opacity);
    dxlib_draw_graph(0, 0, g.capture, 0);
    dxlib_set_draw_blend_mode(kBlendAlpha, 255);
}

// Frames drawn one after the other, each composed only where it differs from the one
// before, must leave the pixels that the last frame alone draws on a fresh back buffer.
TEST_F(Compositor, FramesComposedWhereTheyChangeEqualFramesComposedWhole) {
    struct Graphs {
        int background, sprite, stretch, rule, moving, capture, narrow_rule;
    };
    // Graphs are made again for each run so that both runs draw the same pictures with handles
    // from the current kit.
    auto make = [&] {
        Graphs g;
        g.background =
            graph(kW, kH, [](int x, int y) { return 0xFF102030u + x * 0x0B0700 + y * 9; });
        g.sprite = graph(6, 6, [](int x, int y) {
            return static_cast<uint32_t>((x + y) * 40 << 24 | 0xC08040);
        });
        g.stretch = graph(3, 2, [](int x, int y) { return 0xFF000000u | x * 120 << 8 | y * 200; });
        const int mask = dxlib_make_grey_soft_image(kW, kH);
        for (int i = 0; i < kW * kH; ++i)
            dxlib_get_soft_image_pixels(mask)[i] = static_cast<uint8_t>(i % kW * 16);
        g.rule = dxlib_create_blend_graph_from_soft_image(mask);
        dxlib_delete_soft_image(mask);
        g.moving = solid(2, 2, 0x80FFFFFF);
        g.capture = graph(kW, kH, [](int x, int y) { return 0xFF804020u + x * 0x050003 + y * 7; });
        const int narrow = dxlib_make_grey_soft_image(8, kH);
        for (int i = 0; i < 8 * kH; ++i)
            dxlib_get_soft_image_pixels(narrow)[i] = static_cast<uint8_t>(i * 37);
        g.narrow_rule = dxlib_create_blend_graph_from_soft_image(narrow);
        dxlib_delete_soft_image(narrow);
        return g;
    };
    using Frame = std::function<void(const Graphs&, int)>;
    struct Case {
        const char* name;
        Frame frame;
        // Without piles, a frame clears and redraws everything, so drawing only the last frame
        // gives the reference.
        bool piles = false;  // frames draw over each other: the reference draws them all
    };
    const Case cases[] = {
        {"sprite moves over a background",
         [](const Graphs& g, int i) {
             dxlib_clear_draw_screen();
             dxlib_draw_graph(0, 0, g.background, 0);
             dxlib_draw_graph(i, 1, g.sprite, 1);
         }},
        {"text grows at a fading opacity",
         [](const Graphs& g, int i) {
             dxlib_clear_draw_screen();
             dxlib_draw_graph(0, 0, g.background, 0);
             // Opacity falls by 40 a frame, from 255 to 135 at frame 3, while one more patch is
             // drawn each frame.
             dxlib_set_draw_blend_mode(kBlendAlpha, 255 - i * 40);
             for (int k = 0; k <= i; ++k)
                 dxlib_draw_graph(k * 3, 5, g.moving, 1);
             dxlib_set_draw_blend_mode(kBlendAlpha, 255);
         }},
        {"a change under part of a stretched draw",
         [](const Graphs& g, int i) {
             dxlib_set_draw_mode(kDrawModeBilinear);
             dxlib_clear_draw_screen();
             dxlib_draw_extend_graph(1, 0, 14, 7, g.stretch, 0);
             dxlib_draw_graph(i * 2, 3, g.moving, 1);
         }},
        {"a rule wipe over a scene",
         [](const Graphs& g, int i) {
             dxlib_clear_draw_screen();
             dxlib_draw_graph(0, 0, g.background, 0);
             dxlib_draw_graph(4, 1, g.sprite, 1);
             // The border rises by 50 a frame, so the wipe moves across the mask as the frames go
             // on.
             dxlib_draw_blend_graph(0, 0, g.stretch, 0, g.rule, i * 50, 64);
         }},
        // Transitions: only the last blend changes, over a scene kept from the frame before,
        // unless the scene changes too.
        {"a crossfade over a still scene",
         [](const Graphs& g, int i) { crossfade_frame(g, 4, 255 - i * 50); }},
        {"a crossfade over a moving sprite",
         [](const Graphs& g, int i) { crossfade_frame(g, i, 255 - i * 50); }},
        {"draws after a still crossfade change",
         [](const Graphs& g, int i) {
             crossfade_frame(g, 4, 100);
             dxlib_draw_graph(i * 3, 5, g.moving, 1);
         }},
        {"a rule wipe with boxes after it",
         [](const Graphs& g, int i) {
             dxlib_clear_draw_screen();
             dxlib_draw_graph(0, 0, g.background, 0);
             dxlib_draw_graph(4, 1, g.sprite, 1);
             dxlib_draw_blend_graph(0, 0, g.capture, 0, g.rule, i * 60, 64);
             dxlib_draw_box(0, 0, 2, kH, 0, 1);
             dxlib_draw_box(kW - 2, 0, kW, kH, 0, 1);
         }},
        {"a rule wipe through a mask narrower than the picture",
         [](const Graphs& g, int i) {
             dxlib_clear_draw_screen();
             dxlib_draw_graph(0, 0, g.background, 0);
             dxlib_draw_blend_graph(0, 0, g.capture, 0, g.narrow_rule, i * 60, 64);
         }},
        {"draws without a clear pile up",
         [](const Graphs& g, int i) {
             if (i == 0) dxlib_draw_graph(0, 0, g.background, 0);
             dxlib_draw_graph(i, i, g.moving, 1);
         },
         true},
        {"letterbox boxes and a covering box",
         [](const Graphs& g, int i) {
             dxlib_draw_box(0, 0, kW, kH, 0x204060, 1);
             dxlib_draw_graph(i, 0, g.sprite, 1);
             dxlib_draw_box(0, 0, 2, kH, 0, 1);
             // The outline's right edge moves in by one a frame, from 9 to 6.
             dxlib_draw_box(3, 2, 9 - i, 6, 0xFF0000, 0);
         }},
    };
    constexpr int kFrames = 4;
    for (const Case& c : cases) {
        // Calling SetUp here starts a new kit for each run, giving both the stepwise and the
        // reference run the same fresh buffer.
        SetUp();
        Graphs g = make();
        for (int i = 0; i < kFrames; ++i) {
            c.frame(g, i);
            ASSERT_EQ(dxlib_screen_flip(), 0);
        }
        const std::vector<uint8_t> stepwise(draw_screen_pixels(),
                                            draw_screen_pixels() + kW * kH * 4);
        SetUp();
        g = make();
        // Cases that pile up replay frames 0 to 3 without flips. The others draw only frame 3.
        for (int i = c.piles ? 0 : kFrames - 1; i < kFrames; ++i)
            c.frame(g, i);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(std::memcmp(&stepwise[(y * kW + x) * 4],
                                      draw_screen_pixels() + (y * kW + x) * 4, 3),
                          0)
                    << c.name << " at " << x << "," << y;
        // The stretch case switches to bilinear, so the mode is set back to nearest before the
        // next case.
        dxlib_set_draw_mode(kDrawModeNearest);
    }
}

// A graph changed after a draw of it and before the frame is carried out: the draw shows
// the picture the graph held when it was drawn.
TEST_F(Compositor, DrawsShowTheGraphAsItWasWhenDrawn) {
    const int g = solid(2, 2, 0xFFFF0000);
    dxlib_clear_draw_screen();
    dxlib_draw_graph(0, 0, g, 0);
    const int si = dxlib_make_soft_image(2, 2);
    dxlib_fill_soft_image(si, 0, 0, 255, 255);
    ASSERT_EQ(dxlib_update_graph_from_soft_image(g, si), 0);
    // The graph now holds blue. The first draw must still show red and the second blue, even after
    // the graph is deleted before the pixels are read.
    dxlib_draw_graph(4, 0, g, 0);
    ASSERT_EQ(dxlib_delete_graph(g), 0);
    EXPECT_EQ(at(1, 1), 0xFF0000u);
    EXPECT_EQ(at(5, 1), 0x0000FFu);
}

TEST_F(Compositor, RestoreCallbackRunsAfterDeviceLoss) {
    // calls is static so that the capture-free lambda can reach it. Static storage lasts across
    // repeated runs of the test in one process, hence the reset to 0.
    static int calls = 0;
    calls = 0;
    dxlib_set_restore_graph_callback([] { ++calls; });
    signal_graphics_restored();
    EXPECT_EQ(calls, 1);
    // A null callback removes the handler, so the next restore signal must not count.
    dxlib_set_restore_graph_callback(nullptr);
    signal_graphics_restored();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vesk
