/*
 * Tests the glyph atlas: how character codes map to atlas cells, the 3 x 3 blur that makes outline
 * planes, the atlas build with a grey plane and an outline plane per cell, and the cache file that
 * holds the atlas. The fixture resets engine state, makes the work buffers and names a face. Each
 * test sets glyph_size and calls compute_glyph_cell before build_font_atlas, and cache_file
 * finishes the background write before reading the file back. Sized glyphs go to a separate cell,
 * and cells larger than the 256 x 256 work bitmap are clipped to it.
 */
#include "scene/glyph_atlas.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/files.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/engine_state.h"
#include "shell/font_setup.h"
#include "test_support.h"

namespace vesk {
namespace {

const std::string kIpaGothic = "IPA\x83\x53\x83\x56\x83\x62\x83\x4e";

TEST(GlyphAtlas, CellIndex) {
    // Single bytes 0x20-0x7F map to 0-95 and 0xA0-0xDF to 128-191. Two-byte codes start at 192
    // with 189 cells per lead byte (trail 0x40-0xFC, 0x7F included), so 0x9FFC is 192 + 31 x 189 -
    // 1 = 6050 and 0xE040 follows at 6051.
    struct Case {
        int32_t code;
        int index;
    } cases[] = {
        {0x20, 0},      {0x7F, 95},     {0xA0, 128},    {0xDF, 191},  {0x8140, 192}, {0x817F, 255},
        {0x9FFC, 6050}, {0xE040, 6051}, {0xEFFC, 9074}, {0x1F, -1},   {0x00, -1},    {0xE0, -1},
        {0xFF, -1},     {0x813F, -1},   {0x81FD, -1},   {0x8040, -1}, {0xA000, -1},  {0xDFFC, -1},
        {0xE03F, -1},   {0xF040, -1},   {0x10040, -1},  {-1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glyph_cell_index(c.code), c.index) << std::hex << c.code;
}

TEST(GlyphAtlas, BlurWeightsAndBorder) {
    std::vector<uint8_t> dot(25, 0), out(25, 0xAA);
    dot[12] = 255;
    // The arguments run source, destination, width, weight, height; border pixels are not written,
    // so they keep 0xAA.
    blur_glyph_plane(dot.data(), out.data(), 5, 512, 5);
    // Centre counts twice, edges once, corners half (floored), times 512 / 2048.
    const uint8_t inner[9] = {31, 63, 31, 63, 127, 63, 31, 63, 31};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool border = x == 0 || y == 0 || x == 4 || y == 4;
            EXPECT_EQ(out[y * 5 + x], border ? 0xAA : inner[(y - 1) * 3 + x - 1]) << x << y;
        }
    std::vector<uint8_t> full(9, 255), one(9, 0);
    blur_glyph_plane(full.data(), one.data(), 3, 384, 3);
    EXPECT_EQ(one[4], 255);  // 2038 x 384 >> 11 = 382, capped

    // Rows long enough for the wide path, with every level, against the sum written out.
    const int w = 37, h = 6;
    std::vector<uint8_t> levels(w * h);
    for (int i = 0; i < w * h; ++i)
        levels[i] = static_cast<uint8_t>(i * 97 + i / 5);
    // A weight of 4096 doubles the sum, so many pixels hit the 255 cap; 100 shrinks it.
    for (int weight : {512, 384, 100, 4096}) {
        std::vector<uint8_t> blurred(w * h, 0);
        blur_glyph_plane(levels.data(), blurred.data(), w, weight, h);
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x) {
                auto at = [&](int dx, int dy) { return int(levels[(y + dy) * w + x + dx]); };
                const int sum = at(-1, -1) / 2 + at(0, -1) + at(1, -1) / 2 + at(-1, 0) +
                                2 * at(0, 0) + at(1, 0) + at(-1, 1) / 2 + at(0, 1) + at(1, 1) / 2;
                EXPECT_EQ(blurred[y * w + x], std::min(weight * sum >> 11, 255))
                    << weight << " " << x << "," << y;
            }
    }
}

struct AtlasFixture : ::testing::Test {
    test::TempDir dir{true};  // the cache file is written here

    void SetUp() override {
        reset_engine_state();
        create_glyph_work_buffers();
        config.font_face_name = kIpaGothic;
    }
    // The reset finishes the cache write, which reads the atlas, while the folder is there.
    void TearDown() override { reset_engine_state(); }
    // Ends the pending write first, so that the file read back is complete.
    static std::vector<uint8_t> cache_file() {
        finish_font_cache_write();
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(read_whole_file(kFontCacheFile, bytes));
        return bytes;
    }
    static bool any_set(const uint8_t* p, size_t n) {
        return std::any_of(p, p + n, [](uint8_t v) { return v != 0; });
    }
};

TEST_F(AtlasFixture, BuiltAtlasIsCachedAndReadBack) {
    config.glyph_size = 8;
    compute_glyph_cell();
    // With glyph_size 8 each plane is 20 x 28, and a cell holds the grey plane followed by the
    // outline plane.
    const int w = 20, h = 28, plane = w * h, cell = 2 * plane;
    ASSERT_EQ(font_setup.glyph_cell_bytes, cell);
    build_font_atlas();
    ASSERT_EQ(glyph_atlas.atlas.size(), size_t(kGlyphAtlasCells) * cell);
    auto at = [&](int index) { return glyph_atlas.atlas.data() + size_t(index) * cell; };

    for (int index : {0, 95, 128, 9075, 9263})  // space, 0x7F, 0xA0, unused cells
        EXPECT_FALSE(any_set(at(index), cell)) << index;
    for (int32_t code : {0x41, 0x82A0, 0x889F, 0xEAA4}) {
        const uint8_t* c = at(glyph_cell_index(code));
        EXPECT_TRUE(any_set(c, plane)) << std::hex << code;
        // Levels are widened to 4 x 0-64, and the outline reaches past the grey ink.
        int wider = 0;
        for (int i = 0; i < plane; ++i) {
            // Levels come as 4 x 0 to 64, and 4 x 64 = 256 is capped at 255.
            EXPECT_TRUE(c[i] == 255 || c[i] % 4 == 0) << std::hex << code;
            wider += c[i] == 0 && c[plane + i] != 0;
        }
        EXPECT_GT(wider, 0) << std::hex << code;
        // The blur skips the border, so the outline plane's top and bottom rows stay 0.
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(c[plane + x] | c[plane + (h - 1) * w + x], 0) << std::hex << code;
    }

    finish_font_cache_write();
    std::string file;
    ASSERT_TRUE(read_whole_file(kFontCacheFile, file));
    // A 128-byte header holds the width and height bytes, then the face name padded with zeros.
    ASSERT_EQ(file.size(), 128u + glyph_atlas.atlas.size());
    EXPECT_EQ(uint8_t(file[0]), w);
    EXPECT_EQ(uint8_t(file[1]), h);
    EXPECT_EQ(file.substr(2, kIpaGothic.size()), kIpaGothic);
    EXPECT_EQ(file.substr(2 + kIpaGothic.size(), 126 - kIpaGothic.size()),
              std::string(126 - kIpaGothic.size(), '\0'));

    const std::vector<uint8_t> built = glyph_atlas.atlas;
    glyph_atlas.atlas.clear();
    ASSERT_TRUE(read_font_atlas_cache());
    EXPECT_TRUE(glyph_atlas.atlas == built);

    // Bold is not part of the cache: the file still matches, a rebuild differs.
    vars.user_settings.g[SETTING_FONT_BOLD] = 1;
    // The header still matches, so the old atlas is read back.
    ASSERT_TRUE(read_font_atlas_cache());
    build_font_atlas();
    EXPECT_FALSE(glyph_atlas.atlas == built);
}

TEST_F(AtlasFixture, SizedGlyphs) {
    config.glyph_size = 8;
    compute_glyph_cell();
    build_font_atlas();
    const int w = 21, h = 29;
    // Size 9 gives a 21 x 29 sized cell, one more each way than size 8's 20 x 28 atlas cell.
    ASSERT_TRUE(rasterize_glyph(0x82A0, 9));
    EXPECT_EQ(glyph_atlas.work_bitmap.font_height, 9);
    EXPECT_TRUE(any_set(glyph_atlas.sized_cell.data(), w * h));
    EXPECT_TRUE(any_set(glyph_atlas.sized_cell.data() + w * h, w * h));
    // Sized mode starts two columns in.
    for (int y = 0; y < h; ++y)
        EXPECT_EQ(glyph_atlas.sized_cell[y * w] | glyph_atlas.sized_cell[y * w + 1], 0);
    // A space clears both planes, so the cell is wiped before each glyph.
    ASSERT_TRUE(rasterize_glyph(0x20, 9));
    EXPECT_FALSE(any_set(glyph_atlas.sized_cell.data(), 2 * w * h));
    EXPECT_TRUE(rasterize_glyph(0x82A0, 148));   // 2 x 160 x 168 fits 65536 bytes
    EXPECT_FALSE(rasterize_glyph(0x82A0, 200));  // 2 x 212 x 220 does not
    EXPECT_FALSE(rasterize_glyph(0x7F00, 0));    // no atlas cell
}

// The cells rendered on every core are those the main thread renders one by one, their
// outlines the blurs of their whole grey planes.
TEST_F(AtlasFixture, BuildOnEveryCoreGivesTheCellsOfOneThread) {
    struct Case {
        const char* what;
        int primitive, bold;
    } cases[] = {{"outline", 0, 0}, {"outline, bold", 0, 1}, {"text output", 1, 0}};
    config.glyph_size = 8;
    compute_glyph_cell();
    for (const Case& c : cases) {
        config.font_primitive = c.primitive;
        vars.user_settings.g[SETTING_FONT_BOLD] = c.bold;
        build_font_atlas();
        const std::vector<uint8_t> built = glyph_atlas.atlas;
        // Size 0 renders into the atlas cell; codes with no cell leave the atlas as it was.
        for (int32_t code = 0x20; code <= 0xEFFC; ++code)
            rasterize_glyph(code, 0);
        EXPECT_TRUE(glyph_atlas.atlas == built) << c.what;
        // Each outline plane is the four whole-plane blurs of its grey plane.
        const int w = font_setup.glyph_cell_width, h = font_setup.glyph_cell_height;
        std::vector<uint8_t> temp(w * h), outline(w * h);
        for (int cell = 0; cell < kGlyphAtlasCells; ++cell) {
            const uint8_t* grey = built.data() + size_t(cell) * 2 * w * h;
            // Zeroed each time because the blur leaves borders unwritten, and the atlas borders
            // are 0.
            std::fill(temp.begin(), temp.end(), 0);
            std::fill(outline.begin(), outline.end(), 0);
            // One pass at 512, then three at 384, alternating buffers so that the last one lands
            // in outline.
            blur_glyph_plane(grey, temp.data(), w, 512, h);
            blur_glyph_plane(temp.data(), outline.data(), w, 384, h);
            blur_glyph_plane(outline.data(), temp.data(), w, 384, h);
            blur_glyph_plane(temp.data(), outline.data(), w, 384, h);
            ASSERT_TRUE(std::equal(outline.begin(), outline.end(), grey + w * h))
                << c.what << " cell " << cell;
        }
        const std::vector<uint8_t> file = cache_file();
        ASSERT_EQ(file.size(), kFontCacheHeaderBytes + built.size()) << c.what;
        EXPECT_TRUE(std::equal(built.begin(), built.end(), file.begin() + kFontCacheHeaderBytes))
            << c.what;
    }
}

// A build while the file of the last one is still being written: the file ends as the
// second atlas, and no temporary stays behind.
TEST_F(AtlasFixture, ALaterBuildSupersedesTheWriteOfTheLastOne) {
    config.glyph_size = 8;
    compute_glyph_cell();
    build_font_atlas();
    vars.user_settings.g[SETTING_FONT_BOLD] = 1;
    // Started while the first build's write may still be running.
    build_font_atlas();
    const std::vector<uint8_t> file = cache_file();
    ASSERT_EQ(file.size(), kFontCacheHeaderBytes + glyph_atlas.atlas.size());
    EXPECT_TRUE(std::equal(glyph_atlas.atlas.begin(), glyph_atlas.atlas.end(),
                           file.begin() + kFontCacheHeaderBytes));
    EXPECT_EQ(list_folder("."), std::vector<std::string>{kFontCacheFile});
}

TEST_F(AtlasFixture, TextOutLevelsClippedToTheWorkBitmap) {
    // The largest configurable glyph: cells wider and taller than the 256 x 256 bitmap.
    config.font_primitive = 1;
    font_setup.glyph_cell_width = 269;
    font_setup.glyph_cell_height = 277;
    const int w = 269, h = 277, plane = w * h;
    // Room for cells 0 and 1; '!' is cell 1, whose grey plane starts at 2 x plane.
    glyph_atlas.atlas.assign(size_t(2) * 2 * plane, 0);
    Canvas& canvas = glyph_atlas.work_bitmap;
    canvas.font_name = kIpaGothic;
    canvas.font_height = 240;
    ASSERT_TRUE(rasterize_glyph(0x21, 0));  // '!' in cell 1
    const uint8_t* grey = glyph_atlas.atlas.data() + 2 * plane;
    int partial = 0, full = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t got = grey[y * w + x];
            // Nothing is drawn outside the 256 x 256 bitmap, so those pixels stay 0.
            if (x >= 256 || y >= 256) {
                EXPECT_EQ(got, 0) << x << "," << y;
                continue;
            }
            const int blue = canvas.pixels[(y * 256 + x) * 4];
            // Grey is four times the first byte of the bitmap pixel, capped at 255, so 64 or more
            // gives a full level.
            EXPECT_EQ(got, std::min(4 * blue, 255)) << x << "," << y;
            partial += blue > 0 && blue < 64;
            full += blue >= 64;
        }
    // Both partial and capped levels must occur, and the outline plane must be set.
    EXPECT_GT(partial, 0);
    EXPECT_GT(full, 0);
    EXPECT_TRUE(any_set(grey + plane, plane));
}

}  // namespace
}  // namespace vesk
