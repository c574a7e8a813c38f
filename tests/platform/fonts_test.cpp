/*
 * Tests the font layer against the fonts installed on the machine, with character codes given as
 * two-byte Shift-JIS values such as kHiraganaA. It covers face names resolving to faces that cover
 * Japanese, the sorted list of installed faces, heights converted from points and cells, and glyph
 * outlines checked against FreeType reading ipag.ttf itself. The last test checks text drawn on a
 * Canvas. Several expectations hold only where the IPA fonts and DejaVu Sans are installed and
 * Meiryo is not.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

#include "platform/fonts.h"

namespace vesk {
namespace {

const char* kMsMincho = "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9";
const char* kMsGothic = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
const char* kMeiryo = "\x83\x81\x83\x43\x83\x8a\x83\x49";
const char* kIpaGothicJa = "IPA\x83\x53\x83\x56\x83\x62\x83\x4e";  // IPAゴシック
constexpr uint16_t kHiraganaA = 0x82A0;                            // あ

TEST(Fonts, WindowsFacesResolveToJapaneseFaces) {
    struct Case {
        std::string face;
        std::string family;  // empty: any face that covers Japanese
    } cases[] = {
        {kMsGothic, "IPAGothic"},
        {kMsMincho, "IPAMincho"},
        {kMeiryo, ""},  // not installed here
        {"No Such Face", ""},
        {"", ""},
        {kIpaGothicJa, "IPA\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf"},
        {"DejaVu Sans", "DejaVu Sans"},  // an installed face is taken as named
    };
    for (const auto& c : cases) {
        // The same arguments must return the same handle, while a different bold flag gives
        // another handle.
        int font = open_font(c.face, -24, false);
        ASSERT_GE(font, 0) << c.face;
        if (!c.family.empty()) {
            EXPECT_EQ(font_family(font), c.family) << c.face;
        }
        // DejaVu Sans is only checked to be taken as named; it is not expected to cover kana.
        if (c.face == "DejaVu Sans") continue;
        GlyphOutline g;
        EXPECT_GT(font_glyph_outline(font, kHiraganaA, g), 0) << c.face << " has no kana";
    }
    EXPECT_EQ(open_font(kMsGothic, -24, false), open_font(kMsGothic, -24, false));
    EXPECT_NE(open_font(kMsGothic, -24, false), open_font(kMsGothic, -24, true));
}

TEST(Fonts, InstalledFacesUseJapaneseNamesAndCharset) {
    auto faces = list_installed_faces();
    auto find = [&](const std::string& name) {
        return std::find_if(faces.begin(), faces.end(),
                            [&](const InstalledFace& f) { return f.name == name; });
    };
    ASSERT_NE(find(kIpaGothicJa), faces.end());
    EXPECT_EQ(find(kIpaGothicJa)->charset, kShiftJisCharset);
    // A face is listed once, under its Japanese name, and never under its Latin one.
    EXPECT_EQ(find("IPAGothic"), faces.end());  // the Latin name of the same face
    auto dejavu = find("DejaVu Sans");
    ASSERT_NE(dejavu, faces.end());
    EXPECT_EQ(dejavu->charset, kAnsiCharset);
    EXPECT_TRUE(std::is_sorted(faces.begin(), faces.end(),
                               [](auto& a, auto& b) { return a.name < b.name; }));
    // A second call must give an equal list, so the order does not change from call to call.
    EXPECT_EQ(faces, list_installed_faces());
}

TEST(Fonts, HeightsFromPointsAndCells) {
    // Points become a negated pixel height at 4/3 pixels per point: 12 gives 16, 18 gives 24, and
    // 10 gives 13.33, which the code reports as -13.
    EXPECT_EQ(font_height_for_points(12), -16);
    EXPECT_EQ(font_height_for_points(18), -24);
    EXPECT_EQ(font_height_for_points(10), -13);
    // Positive sizes are cell heights; the odd 37 checks that ascent plus descent still lands
    // within a pixel.
    for (int cell : {16, 24, 37}) {
        int font = open_font(kMsGothic, cell, false);
        EXPECT_NEAR(font_ascent(font) + font_descent(font), cell, 1) << cell;
    }
}

// Ascent and glyph boxes against the face read with FreeType directly.
TEST(Fonts, OutlineMetricsMatchTheFace) {
    int font = open_font(kMsGothic, -32, false);
    ASSERT_EQ(font_family(font), "IPAGothic");

    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", 0, &face), 0);
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    // The expected ascent is usWinAscent scaled from font units to 32 pixels and rounded.
    int win_ascent = static_cast<int>(std::lround(os2->usWinAscent * 32.0 / face->units_per_EM));
    EXPECT_EQ(font_ascent(font), win_ascent);
    FT_Set_Pixel_Sizes(face, 0, 32);

    for (uint16_t code : {uint16_t{'A'}, uint16_t{'g'}, kHiraganaA, uint16_t{0x88A4}}) {
        GlyphOutline g;
        int size = font_glyph_outline(font, code, g);
        ASSERT_GT(size, 0) << code;
        // The result is the buffer's byte count: the pitch, padded to a multiple of 4 and at least
        // the box width, times the rows.
        EXPECT_EQ(size, g.pitch * g.black_box_y);
        EXPECT_EQ(g.pitch % 4, 0);
        EXPECT_GE(g.pitch, g.black_box_x);
        // Coverage runs from 0 to 64, and each of these glyphs has at least one fully covered
        // pixel.
        EXPECT_EQ(*std::max_element(g.levels.begin(), g.levels.end()), 64) << code;
        // The box lies inside the cell: below the top, above the bottom.
        EXPECT_GE(font_ascent(font) - g.origin_y, 0) << code;
        EXPECT_LE(font_ascent(font) - g.origin_y + g.black_box_y,
                  font_ascent(font) + font_descent(font))
            << code;
        EXPECT_GE(g.origin_x, 0);
        // The 33 allows a glyph one pixel past the 32-pixel em.
        EXPECT_LE(g.origin_x + g.black_box_x, 33);
        // FreeType's own box for the same character agrees within a pixel of hinting.
        char32_t ch = code == kHiraganaA ? U'\u3042' : code == 0x88A4 ? U'\u611B' : code;
        // FT_LOAD_NO_BITMAP makes FreeType render the outline, never an embedded bitmap, so both
        // sides draw the same shape.
        ASSERT_EQ(FT_Load_Char(face, ch, FT_LOAD_NO_BITMAP | FT_LOAD_RENDER), 0);
        EXPECT_NEAR(g.black_box_x, static_cast<int>(face->glyph->bitmap.width), 1);
        EXPECT_NEAR(g.black_box_y, static_cast<int>(face->glyph->bitmap.rows), 1);
        EXPECT_NEAR(g.origin_y, face->glyph->bitmap_top, 1);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    GlyphOutline g;
    // Blank glyphs give 0, while an unassigned code or an invalid handle gives -1.
    EXPECT_EQ(font_glyph_outline(font, ' ', g), 0);
    EXPECT_EQ(font_glyph_outline(font, 0x8140, g), 0);   // ideographic space
    EXPECT_EQ(font_glyph_outline(font, 0x8540, g), -1);  // unassigned row
    EXPECT_EQ(font_glyph_outline(-1, 'A', g), -1);
}

TEST(Fonts, CanvasTextIsWhiteOnBlackInTheCell) {
    Canvas canvas;
    canvas_create(canvas, 256, 256);
    canvas.font_name = kMsGothic;
    canvas.font_colour = 0xFFFFFF;
    canvas.brush_colour = 0;
    canvas_set_font_size(canvas, 18);
    // The fill uses the brush colour, black, so any non-zero pixel afterwards is ink.
    canvas_fill_rect(canvas, 0, 0, 256, 256);
    canvas_text_out(canvas, 0, 0, "\x88\xa4");  // 愛
    int font = canvas_font(canvas);
    int cell_h = font_ascent(font) + font_descent(font);
    long regular = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint8_t* p = &canvas.pixels[(y * 256 + x) * 4];
            // White text on black leaves only greys, with all three channels equal.
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
            if (p[0]) {
                // At 18 points the cell is 24 pixels wide, as 815 shows, so ink must lie within 25
                // columns and within the cell's height.
                EXPECT_LT(x, 25);
                EXPECT_LT(y, cell_h);
            }
            regular += p[0];
        }
    EXPECT_GT(regular, 0);

    canvas.font_bold = true;
    canvas_fill_rect(canvas, 0, 0, 256, 256);
    canvas_text_out(canvas, 0, 0, "\x88\xa4");
    long bold = 0;
    for (size_t i = 0; i < canvas.pixels.size(); i += 4)
        bold += canvas.pixels[i];
    // Bold is expected to put more ink on the same character.
    EXPECT_GT(bold, regular);

    // The outline of the same font has the same ascent as the text output used.
    EXPECT_EQ(canvas_ascent(canvas), font_ascent(canvas_font(canvas)));
    // A lone lead byte at the end draws nothing.
    EXPECT_EQ(font_text_width(font, "A\x88"), font_text_width(font, "A"));
}

}  // namespace
}  // namespace vesk
