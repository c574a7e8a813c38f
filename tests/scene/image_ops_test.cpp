/*
 * Checks the soft-picture operations of scene/image_ops against byte-level models written in the
 * test: alpha blending of whole pictures and rectangles, straight copies, duplication, filled
 * rectangles and frames. Each test builds pictures with make_image from byte vectors, runs the
 * operation, reads the bytes back with pixels_of and compares them with what a model computed from
 * the same input. Pictures are four bytes a pixel with rows packed one after another, and every
 * test deletes the handles it made. noise gives reproducible content, so a failing width or place
 * fails the same way on each run.
 */
#include "scene/image_ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

#include "platform/soft_image.h"

namespace vesk {
namespace {

using Bytes = std::vector<uint8_t>;

// Creates a w by h soft picture and fills it from pixels; the vector must hold w * h * 4 bytes,
// since exactly pixels.size() bytes are copied into the picture's buffer.
int make_image(int w, int h, const Bytes& pixels) {
    const int img = dxlib_make_soft_image(w, h);
    std::memcpy(dxlib_get_soft_image_pixels(img), pixels.data(), pixels.size());
    return img;
}

// Reads the size from the picture itself, so the copy always spans the whole picture at four bytes
// a pixel.
Bytes pixels_of(int img) {
    int w = 0, h = 0;
    dxlib_get_soft_image_size(img, &w, &h);
    const uint8_t* p = dxlib_get_soft_image_pixels(img);
    return Bytes(p, p + static_cast<size_t>(w) * h * 4);
}

// Fills w * h pixels with pseudo-random bytes from a linear congruential step, keeping only the
// top byte of the state because the low bits of such a generator repeat with short periods. The
// same seed gives the same bytes.
Bytes noise(int w, int h, uint32_t seed) {
    Bytes b(static_cast<size_t>(w) * h * 4);
    for (auto& v : b) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(seed >> 24);
    }
    return b;
}

// The blend written out byte by byte over the area, clipped pixel by pixel.
void model_blend(Bytes& d, int dw, int dh, int x, int y, const Bytes& s, int sw, int sh, int sx,
                 int sy, int w, int h) {
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int px = sx + i, py = sy + j, qx = x + i, qy = y + j;
            // A pixel is skipped when either its source or its destination lies outside its
            // picture, so areas that hang over an edge or start at negative offsets are clipped
            // one pixel at a time.
            if (px < 0 || py < 0 || px >= sw || py >= sh) continue;
            if (qx < 0 || qy < 0 || qx >= dw || qy >= dh) continue;
            const uint8_t* sp = &s[(py * sw + px) * 4];
            uint8_t* dp = &d[(qy * dw + qx) * 4];
            // Only the three colour bytes change; byte 3, the destination alpha, is left as it
            // was. The sum is divided by 256, not 255, so full alpha over 0 gives (255 * 255) >> 8
            // = 254 rather than 255.
            for (int c = 0; c < 3; ++c)
                dp[c] = ((255 - sp[3]) * dp[c] + sp[3] * sp[c]) >> 8;
        }
}

TEST(ImageOps, BlendRuleBytes) {
    struct Case {
        uint8_t d, s, a, want;
    };
    // Each case is destination, source, source alpha and expected byte, all three channels alike.
    // For example 100 under 200 at alpha 128 gives (127 * 100 + 128 * 200) >> 8 = 38300 >> 8 =
    // 149, and white under black at alpha 0 gives (255 * 255) >> 8 = 254, so even a fully
    // transparent source lowers white by one.
    const Case cases[] = {
        {0, 255, 255, 254},   {255, 0, 0, 254},     {255, 255, 255, 254}, {0, 0, 0, 0},
        {100, 200, 128, 149}, {10, 250, 1, 10},     {200, 50, 254, 50},   {255, 255, 0, 254},
        {1, 1, 255, 0},       {128, 128, 128, 127}, {0, 255, 1, 0},       {0, 255, 2, 1},
    };
    for (const Case& c : cases) {
        // 21 pixels: a vector block and a remainder.
        const int w = 21;
        Bytes d(w * 4), s(w * 4);
        for (int i = 0; i < w; ++i) {
            d[i * 4] = d[i * 4 + 1] = d[i * 4 + 2] = c.d;
            // No case uses alpha 77, so a blend that wrote the destination alpha would show here.
            d[i * 4 + 3] = 77;
            s[i * 4] = s[i * 4 + 1] = s[i * 4 + 2] = c.s;
            s[i * 4 + 3] = c.a;
        }
        // Both pictures are one row of w pixels, so a blend at 0, 0 covers every pixel.
        const int di = make_image(w, 1, d), si = make_image(w, 1, s);
        alpha_blend_image(di, 0, 0, si);
        const Bytes out = pixels_of(di);
        for (int i = 0; i < w; ++i) {
            SCOPED_TRACE(testing::Message()
                         << "d " << +c.d << " s " << +c.s << " a " << +c.a << " pixel " << i);
            ASSERT_EQ(out[i * 4], c.want);
            ASSERT_EQ(out[i * 4 + 1], c.want);
            ASSERT_EQ(out[i * 4 + 2], c.want);
            ASSERT_EQ(out[i * 4 + 3], 77);  // destination alpha kept
        }
        dxlib_delete_soft_image(di);
        dxlib_delete_soft_image(si);
    }
}

TEST(ImageOps, BlendMatchesTheRuleOverWholePictures) {
    // Widths around the vector block size, rows of different pictures.
    for (int w : {1, 15, 16, 17, 33, 70}) {
        const int h = 5;
        // Different seeds give destination and source different bytes, and seeding by width
        // changes the content from width to width.
        const Bytes d = noise(w, h, w), s = noise(w, h, w + 1000);
        Bytes want = d;
        model_blend(want, w, h, 0, 0, s, w, h, 0, 0, w, h);
        const int di = make_image(w, h, d), si = make_image(w, h, s);
        alpha_blend_image(di, 0, 0, si);
        EXPECT_EQ(pixels_of(di), want) << "width " << w;
        dxlib_delete_soft_image(di);
        dxlib_delete_soft_image(si);
    }
}

TEST(ImageOps, BlendsAndCopiesClipAtEveryEdge) {
    const int dw = 9, dh = 7, sw = 5, sh = 4;
    // The 5 x 4 source is smaller than the 9 x 7 destination, so the places below hang it over
    // each edge and corner, start just past the last column or row (9, 0 and 0, 7), or lie far
    // away.
    const Bytes d = noise(dw, dh, 1), s = noise(sw, sh, 2);
    struct Place {
        int x, y;
    };
    const Place places[] = {{2, 2},  {-2, 1}, {1, -3}, {6, 2}, {2, 5},    {-3, -2}, {7, 5},
                            {-5, 0}, {0, -4}, {9, 0},  {0, 7}, {-100, 3}, {4, 100}};
    struct Rect {
        int sx, sy, w, h;
    };
    // Source rectangles inside the source, starting before it, running past it, of zero width and
    // of negative width; the model's loops run no times for the last two, so those must leave the
    // destination unchanged.
    const Rect rects[] = {{0, 0, 5, 4}, {1, 1, 3, 2}, {-2, -1, 4, 4},
                          {3, 2, 9, 9}, {0, 0, 0, 3}, {0, 0, -2, 3}};
    const int di = make_image(dw, dh, d), si = make_image(sw, sh, s);
    for (const Place& p : places) {
        SCOPED_TRACE(testing::Message() << "at " << p.x << "," << p.y);
        Bytes want = d;
        model_blend(want, dw, dh, p.x, p.y, s, sw, sh, 0, 0, sw, sh);
        // Each operation starts from a fresh copy of d, because they all write into di in place.
        std::memcpy(dxlib_get_soft_image_pixels(di), d.data(), d.size());
        alpha_blend_image(di, p.x, p.y, si);
        EXPECT_EQ(pixels_of(di), want);
        std::memcpy(dxlib_get_soft_image_pixels(di), d.data(), d.size());
        // The clipped variant returns 0 here, where both pictures exist; it returns 1 when either
        // is missing.
        EXPECT_EQ(alpha_blend_image_clipped(di, p.x, p.y, si), 0);
        EXPECT_EQ(pixels_of(di), want);

        for (const Rect& r : rects) {
            SCOPED_TRACE(testing::Message()
                         << "rect " << r.sx << "," << r.sy << " " << r.w << "x" << r.h);
            want = d;
            model_blend(want, dw, dh, p.x, p.y, s, sw, sh, r.sx, r.sy, r.w, r.h);
            std::memcpy(dxlib_get_soft_image_pixels(di), d.data(), d.size());
            alpha_blend_image_rect(di, p.x, p.y, si, r.sx, r.sy, r.w, r.h);
            EXPECT_EQ(pixels_of(di), want);

            // The copy writes the same pixels as a blend with every alpha 255 would reach.
            want = d;
            for (int j = 0; j < r.h; ++j)
                for (int i = 0; i < r.w; ++i) {
                    const int px = r.sx + i, py = r.sy + j, qx = p.x + i, qy = p.y + j;
                    if (px < 0 || py < 0 || px >= sw || py >= sh) continue;
                    if (qx < 0 || qy < 0 || qx >= dw || qy >= dh) continue;
                    std::memcpy(&want[(qy * dw + qx) * 4], &s[(py * sw + px) * 4], 4);
                }
            std::memcpy(dxlib_get_soft_image_pixels(di), d.data(), d.size());
            blit_image_rect(di, p.x, p.y, si, r.sx, r.sy, r.w, r.h);
            EXPECT_EQ(pixels_of(di), want);
        }
    }
    // Far-off positions and rectangles touch nothing (and overflow nothing on the way).
    std::memcpy(dxlib_get_soft_image_pixels(di), d.data(), d.size());
    // Positions and sizes at the ends of int, chosen so that a position plus a width, as in
    // INT_MAX + 10, leaves the int range; the only check is that di stays equal to d.
    const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
    for (const auto& [x, sx, w] : {std::tuple{big, -5, 10},
                                   {small + 1, 5, 10},
                                   {0, small, big},
                                   {-2, big, big},
                                   {small, small, -1}}) {
        // Each call uses one value for x and y, one for the source x and y, and the width also as
        // the height.
        blit_image_rect(di, x, x, si, sx, sx, w, w);
        alpha_blend_image_rect(di, x, x, si, sx, sx, w, w);
    }
    EXPECT_EQ(pixels_of(di), d);
    dxlib_delete_soft_image(di);
    dxlib_delete_soft_image(si);
}

TEST(ImageOps, BlendOfAPictureOntoItselfFollowsReadingOrder) {
    const int w = 20, h = 3;
    const Bytes d = noise(w, h, 9);
    Bytes want = d;
    // The model reads each source pixel after the pixels before it were written.
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w - 1; ++i) {
            const uint8_t* sp = &want[(j * w + i) * 4];
            uint8_t* dp = &want[(j * w + i + 1) * 4];
            for (int c = 0; c < 3; ++c)
                dp[c] = ((255 - sp[3]) * dp[c] + sp[3] * sp[c]) >> 8;
        }
    const int img = make_image(w, h, d);
    // Source and destination are the same picture, shifted one pixel to the right.
    alpha_blend_image(img, 1, 0, img);
    EXPECT_EQ(pixels_of(img), want);
    dxlib_delete_soft_image(img);
}

TEST(ImageOps, MissingPicturesDoNothing) {
    const Bytes d = noise(4, 4, 3);
    const int img = make_image(4, 4, d);
    // A grey picture is used as a source below; the final check shows blending it into img changes
    // nothing.
    const int grey = dxlib_make_grey_soft_image(4, 4);
    // Handle -1 names no picture; every call below, with it as destination or source, must leave
    // img as it was.
    alpha_blend_image(img, 0, 0, -1);
    alpha_blend_image(-1, 0, 0, img);
    alpha_blend_image_rect(img, 0, 0, -1, 0, 0, 4, 4);
    alpha_blend_image(img, 0, 0, grey);
    blit_image(img, 0, 0, -1);
    blit_image_rect(-1, 0, 0, img, 0, 0, 4, 4);
    fill_image_rect(-1, 0, 0, 4, 4, 0xff000000u);
    draw_image_frame(-1, 0, 0, 4, 4, 0xff000000u);
    EXPECT_EQ(alpha_blend_image_clipped(img, 0, 0, -1), 1);
    EXPECT_EQ(alpha_blend_image_clipped(-1, 0, 0, img), 1);
    EXPECT_EQ(duplicate_image(-1), -1);
    EXPECT_EQ(pixels_of(img), d);
    dxlib_delete_soft_image(img);
    dxlib_delete_soft_image(grey);
}

TEST(ImageOps, DuplicateAndWholeCopy) {
    const Bytes s = noise(6, 3, 4);
    const int src = make_image(6, 3, s);
    const int copy = duplicate_image(src);
    ASSERT_GE(copy, 0);
    EXPECT_NE(copy, src);
    // The copy comes back in the xrgb format, so only the three colour bytes are compared below
    // and the fourth byte of each pixel is skipped.
    EXPECT_EQ(dxlib_get_soft_image_format(copy), static_cast<int>(PixelFormat::xrgb));
    const Bytes c = pixels_of(copy);
    for (size_t i = 0; i < s.size(); ++i) {
        if (i % 4 != 3) {
            ASSERT_EQ(c[i], s[i]) << i;
        }
    }

    const int dst = dxlib_make_soft_image(8, 8);
    // At 4, 6 only columns 4 to 7 and rows 6 to 7 of the 8 x 8 destination remain, which takes the
    // top-left 4 x 2 of the 6 x 3 source.
    blit_image(dst, 4, 6, src);  // only 4 x 2 of it fits
    const Bytes d = pixels_of(dst);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 4 && y >= 6;
            const uint8_t* got = &d[(y * 8 + x) * 4];
            if (inside)
                EXPECT_EQ(0, std::memcmp(got, &s[((y - 6) * 6 + x - 4) * 4], 4));
            else
                EXPECT_EQ(got[0] | got[1] | got[2] | got[3], 0);
        }
    for (int img : {src, copy, dst})
        dxlib_delete_soft_image(img);
}

// Which pixels of a 6 x 5 picture hold the colour, as rows of '#' and '.'.
std::vector<std::string> painted(int img, uint32_t colour) {
    const Bytes p = pixels_of(img);
    std::vector<std::string> rows;
    for (int y = 0; y < 5; ++y) {
        std::string row;
        for (int x = 0; x < 6; ++x) {
            uint32_t v;
            // Each pixel is read as one 32-bit value in host byte order and compared whole with
            // colour, alpha included.
            std::memcpy(&v, &p[(y * 6 + x) * 4], 4);
            row += v == colour ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(ImageOps, FillsAndFrames) {
    using Rows = std::vector<std::string>;
    struct Case {
        bool frame;
        int x1, y1, x2, y2;
        Rows want;
    };
    // x1, y1 to x2, y2 covers columns x1 to x2 - 1 and rows y1 to y2 - 1, with the corners in
    // either order and the area clipped to the 6 x 5 picture, so 1, 1, 4, 3 fills three columns
    // and two rows. An empty span, as 2, 2, 2, 4, paints nothing. A frame draws the border of the
    // clipped area, so -2, -2, 100, 100 outlines the whole picture, and a frame only two rows or
    // one column thick comes out solid.
    const Case cases[] = {
        {false, 1, 1, 4, 3, {"......", ".###..", ".###..", "......", "......"}},
        {false, 4, 3, 1, 1, {"......", ".###..", ".###..", "......", "......"}},
        {false, -3, 3, 100, 100, {"......", "......", "......", "######", "######"}},
        {false, 2, 2, 2, 4, {"......", "......", "......", "......", "......"}},
        {false, 7, 0, 9, 5, {"......", "......", "......", "......", "......"}},
        {true, 0, 0, 5, 4, {"#####.", "#...#.", "#...#.", "#####.", "......"}},
        {true, 1, 1, 5, 3, {"......", ".####.", ".####.", "......", "......"}},
        {true, 5, 3, 1, 1, {"......", ".####.", ".####.", "......", "......"}},
        {true, 2, 0, 3, 5, {"..#...", "..#...", "..#...", "..#...", "..#..."}},
        {true, -2, -2, 100, 100, {"######", "#....#", "#....#", "#....#", "######"}},
        {true, 8, 8, 9, 9, {"......", "......", "......", "......", "......"}},
        {true, 1, 1, 1, 4, {"......", "......", "......", "......", "......"}},
    };
    // Every byte of the colour differs and its alpha is not 255, so a fill that dropped alpha or
    // swapped channels would not match.
    const uint32_t colour = 0x80402010u;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.frame ? "frame " : "fill ") << c.x1 << "," << c.y1
                                        << " " << c.x2 << "," << c.y2);
        const int img = dxlib_make_soft_image(6, 5);
        if (c.frame)
            draw_image_frame(img, c.x1, c.y1, c.x2, c.y2, colour);
        else
            fill_image_rect(img, c.x1, c.y1, c.x2, c.y2, colour);
        EXPECT_EQ(painted(img, colour), c.want);
        dxlib_delete_soft_image(img);
    }
    // The colour's bytes lie in memory as B, G, R, A.
    const int img = dxlib_make_soft_image(1, 1);
    fill_image_rect(img, 0, 0, 1, 1, colour);
    EXPECT_EQ(pixels_of(img), (Bytes{0x10, 0x20, 0x40, 0x80}));
    dxlib_delete_soft_image(img);
}

}  // namespace
}  // namespace vesk
