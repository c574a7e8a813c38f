#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/soft_image.h"
#include "scene/glyph_atlas.h"
#include "shell/debug_font.h"
#include "shell/engine_state.h"

namespace vesk {
namespace {

uint32_t pixel(int image, int x, int y) {
    int w, h;
    dxlib_get_soft_image_size(image, &w, &h);
    uint32_t v;
    std::memcpy(&v, dxlib_get_soft_image_pixels(image) + (y * w + x) * 4, 4);
    return v;
}

std::vector<uint8_t> pixels_of(int image) {
    int w, h;
    dxlib_get_soft_image_size(image, &w, &h);
    const uint8_t* p = dxlib_get_soft_image_pixels(image);
    return std::vector<uint8_t>(p, p + w * h * 4);
}

TEST(DebugFont, SlotMap) {
    struct Case {
        uint32_t code;
        int slot;
    } cases[] = {
        {0x20, 0},     {0xDF, 191},    {0x7F, 95},     {0x8140, 192},  {0x817F, 255},
        {0x81FC, 380}, {0x9FFC, 6050}, {0xE040, 6051}, {0xEFFC, 9074}, {0x1F, -1},
        {0xE0, -1},    {0x813F, -1},   {0x81FD, -1},   {0xA040, -1},   {0xF040, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(debug_glyph_slot(c.code), c.slot) << std::hex << c.code;
}

TEST(DebugFont, BuiltGlyphs) {
    create_glyph_work_buffers();
    build_debug_font();
    ASSERT_EQ(debug_font.atlas.size(), 9264u * 256u);
    auto ink = [](uint32_t code) {
        const uint8_t* g = debug_glyph(code);
        int sum = 0, full = 0;
        for (int i = 0; i < 256; ++i) {
            sum += g[i];
            full += g[i] == 255;
        }
        return std::pair(sum, full);
    };
    for (uint32_t code : {0x41u, 0xB1u, 0x82A0u, 0x88A4u, 0xE040u}) {
        EXPECT_GT(ink(code).first, 0) << std::hex << code;
    }
    EXPECT_GT(ink(0x81A1).second, 100);  // ■ is mostly full intensity
    for (uint32_t code : {0x20u, 0x7Fu, 0xA0u, 0x817Fu, 0x8140u}) {
        EXPECT_EQ(ink(code).first, 0) << std::hex << code;
    }
    // Glyphs render on first use in the font of the build, whatever the canvas holds since,
    // and leave the canvas as they found it.
    Canvas& canvas = glyph_atlas.work_bitmap;
    const std::vector<uint8_t> a(debug_glyph(0x41), debug_glyph(0x41) + 256);
    canvas.font_name = "other";
    canvas_set_font_size(canvas, 30);
    canvas.font_colour = 0x123456;
    const std::vector<uint8_t> ka(debug_glyph(0x82A9), debug_glyph(0x82A9) + 256);
    EXPECT_EQ(canvas.font_name, "other");
    EXPECT_EQ(canvas.font_height, font_height_for_points(30));
    EXPECT_EQ(canvas.font_colour, 0x123456u);
    build_debug_font();
    EXPECT_EQ(std::vector<uint8_t>(debug_glyph(0x41), debug_glyph(0x41) + 256), a);
    EXPECT_EQ(std::vector<uint8_t>(debug_glyph(0x82A9), debug_glyph(0x82A9) + 256), ka);
}

// Every slot of a rendered code holds one full pixel at its top-left: positions show where
// glyphs land.
void dot_atlas() {
    reset_engine_state();
    debug_font.atlas.assign(9264 * 256, 0);
    for (int s = 0; s < 9264; ++s) {
        bool unrendered =
            (s >= 0x7F - 0x20 && s <= 0xA0 - 0x20) || (s >= 192 && (s - 192) % 189 == 63);
        if (!unrendered) debug_font.atlas[s * 256] = 255;
    }
    debug_font.atlas[debug_glyph_slot('B') * 256 + 1] = 0x40;
}

std::vector<int> dots(int image, int width) {
    std::vector<int> xs;
    for (int x = 0; x < width; ++x)
        if (pixel(image, x, 0) != 0x11111111) xs.push_back(x);
    return xs;
}

TEST(DebugFont, DebugTextLimitsAndAdvances) {
    dot_atlas();
    struct Case {
        std::string text;
        int width;
        std::vector<int> xs;
    } cases[] = {
        {"ABC", 180, {4, 12, 13, 20}},
        {std::string(30, 'A'), 180, {}},  // filled below: 20 bytes
        {"ABC", 16, {}},
        {"ABC", 39, {4, 12, 13}},               // limit 2
        {"\x82\x6c\x82\x72", 180, {4, 20}},     // ＭＳ: 16 pixels a character
        {"\xb1\xb2", 180, {4, 12}},             // half-width katakana: 8 pixels
        {"A\x82", 180, {4}},                    // lead byte at the end
        {"\x01\xe5\xfd\xa0\xf0\x40", 180, {}},  // nothing drawable
        {"A\x82\x6c", 24, {4}},                 // limit 1
        {"A\x82\x6c", 32, {4, 12}},  // a double-byte char whose first byte is at the limit
        {std::string(40, 'A'), 400, {}},
    };
    for (int i = 0; i < 20; ++i)
        cases[1].xs.push_back(4 + 8 * i);
    for (int i = 0; i < 35; ++i) {
        int x = 4 + 8 * i;
        if (x < 260) cases[10].xs.push_back(x);
    }
    for (const auto& c : cases) {
        int image = dxlib_make_soft_image(260, 4);
        dxlib_fill_soft_image(image, 0x11, 0x11, 0x11, 0x11);
        draw_debug_text(c.text, 4, 0, image, 0xFFFFFFFF, c.width);
        EXPECT_EQ(dots(image, 260), c.xs) << c.text << " width " << c.width;
        dxlib_delete_soft_image(image);
    }
}

TEST(DebugFont, ColourMasksTheIntensity) {
    dot_atlas();
    int image = dxlib_make_soft_image(16, 16);
    dxlib_fill_soft_image(image, 1, 2, 3, 4);
    draw_debug_text("B", 0, 0, image, 0xFF808080, 180);
    EXPECT_EQ(pixel(image, 0, 0), 0xFF808080u);
    EXPECT_EQ(pixel(image, 1, 0), 0x40000000u);
    EXPECT_EQ(pixel(image, 2, 0), 0x04010203u);  // v = 0 leaves the pixel
    draw_debug_text("B", 0, 1, image, 0xFF000000, 180);
    EXPECT_EQ(pixel(image, 0, 1), 0xFF000000u);
    // Outside the image nothing is written, and a negative position clips.
    draw_debug_text("BB", -8, 15, image, 0xFFFFFFFF, 180);
    EXPECT_EQ(pixel(image, 0, 15), 0xFFFFFFFFu);
    draw_debug_text("B", 0, 0, -1, 0xFFFFFFFF, 180);  // no image: nothing happens
    dxlib_delete_soft_image(image);
}

TEST(DebugFont, CanvasTextPositions) {
    create_glyph_work_buffers();
    build_debug_font();
    // Drawing a text equals drawing its characters one by one at the expected x.
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, int>> parts;
    } cases[] = {
        {"AB", {{"A", 0}, {"B", 16}}},
        {"\x82\xa0"
         "A",
         {{"\x82\xa0", 0}, {"A", 32}}},
        {"A\x82\xa0"
         "B",
         {{"A", 0}, {"\x82\xa0", 16}, {"B", 48}}},
    };
    for (const auto& c : cases) {
        int whole = dxlib_make_soft_image(120, 50), parts = dxlib_make_soft_image(120, 50);
        draw_canvas_text(c.text, 5, 2, 24, whole, 0xFFFFFFFF);
        for (const auto& [ch, dx] : c.parts)
            draw_canvas_text(ch, 5 + dx, 2, 24, parts, 0xFFFFFFFF);
        EXPECT_EQ(pixels_of(whole), pixels_of(parts)) << c.text;
        dxlib_fill_soft_image(parts, 0, 0, 0, 0);
        draw_canvas_text(c.parts[0].first, 5, 2, 24, parts, 0xFFFFFFFF);
        draw_canvas_text(c.parts[1].first, 6 + c.parts[1].second, 2, 24, parts, 0xFFFFFFFF);
        EXPECT_NE(pixels_of(whole), pixels_of(parts)) << c.text;
        dxlib_delete_soft_image(whole);
        dxlib_delete_soft_image(parts);
    }
    // Left of the image the position is truncated as a whole: -10 + 16 / 3 gives -4.
    {
        int whole = dxlib_make_soft_image(40, 30), parts = dxlib_make_soft_image(40, 30);
        draw_canvas_text("WW", -10, 0, 8, whole, 0xFFFFFFFF);
        draw_canvas_text("W", -4, 0, 8, parts, 0xFFFFFFFF);
        EXPECT_EQ(pixels_of(whole), pixels_of(parts));
        dxlib_delete_soft_image(whole);
        dxlib_delete_soft_image(parts);
    }
    // Sizes too large for the work bitmap are clamped, not overrun.
    int image = dxlib_make_soft_image(300, 300);
    draw_canvas_text("\x88\xa4", 0, 0, 5000, image, 0xFFFFFFFF);
    bool any = false;
    for (uint8_t b : pixels_of(image))
        any |= b != 0;
    EXPECT_TRUE(any);
    dxlib_delete_soft_image(image);
}

}  // namespace
}  // namespace vesk
