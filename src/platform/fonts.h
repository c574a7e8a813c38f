// Fonts: the installed-face list, faces opened by their Shift-JIS names, glyph outlines in
// 65 grey levels as the outline rasteriser of the old system returned them, and text drawn
// onto 32-bit pixels. The Windows faces the game data names resolve through an alias table
// to installed Japanese faces; an unknown face falls back to a Japanese Gothic face, so text
// never comes out in a face without Japanese glyphs. Sizes are at 96 dots per inch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

constexpr int kScreenDpi = 96;
constexpr int kShiftJisCharset = 128;
constexpr int kAnsiCharset = 0;

// The Windows faces the game data and the engine's own screens name, in Shift-JIS.
constexpr char kMsMincho[] = "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9";  // ＭＳ 明朝
constexpr char kMsGothic[] =
    "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック

struct InstalledFace {
    std::string name;            // Shift-JIS: the Japanese family name where the face has one
    int charset = kAnsiCharset;  // kShiftJisCharset when the face covers Japanese
    bool operator==(const InstalledFace&) const = default;
};

// Every installed face family whose name Shift-JIS can spell, once each, in a stable order
// (by name bytes).
std::vector<InstalledFace> list_installed_faces();

// Font heights as a font object takes them: a negative height is the character height
// (em size) in pixels, a positive one the cell height (ascent + descent) in pixels.
// Point sizes become character heights at 96 dots per inch.
int font_height_for_points(int points);

// A font: face (Shift-JIS name), height as above, bold. Handles are cached by their three
// values and live until exit; -1 when no Japanese face is installed at all.
int open_font(std::string_view face, int height, bool bold);

// The face file an open font uses, at its height, for a FontCopy of it.
struct FontSource {
    std::string file;  // OS path
    int index = 0;     // face in the file
    int height = 0;    // as open_font takes it
    bool synthetic_bold = false;
};
// False for an invalid handle.
bool font_source(int font, FontSource& out);

// The family name (UTF-8) of the installed face a handle uses; empty for -1.
std::string font_family(int font);

// The font's ascent in pixels: the face's Windows ascent scaled, as the old text metrics
// gave it (not the rounded typographic ascender). 0 for an invalid handle.
int font_ascent(int font);
int font_descent(int font);

// One glyph as the outline rasteriser gives it: a black box of levels 0-64, rows padded to
// a multiple of 4 bytes, and its origin: the top-left corner of the box relative to the pen
// position on the baseline, x to the right and y upwards.
struct GlyphOutline {
    int black_box_x = 0;
    int black_box_y = 0;
    int origin_x = 0;
    int origin_y = 0;
    int pitch = 0;
    std::vector<uint8_t> levels;  // pitch x black_box_y
};

// Renders one Shift-JIS character (a single byte, or lead << 8 | trail). Returns the size of
// the level buffer in bytes (0 for a character with no outline, such as a space), or -1
// when the character is not valid code page 932 or the handle is invalid.
int font_glyph_outline(int font, uint16_t code, GlyphOutline& out);

struct PixelSurface;

// A private copy of a font for one thread: its own FreeType library, face and converter, so
// that several threads render at once (open_font's handles serve the main thread only). It
// gives exactly what the handle it was made from gives.
class FontCopy {
  public:
    explicit FontCopy(const FontSource& source);
    ~FontCopy();
    FontCopy(const FontCopy&) = delete;
    FontCopy& operator=(const FontCopy&) = delete;

    bool is_open() const;
    int ascent() const;
    // As font_glyph_outline and font_text_out.
    int glyph_outline(uint16_t code, GlyphOutline& out);
    int text_out(std::string_view text, const PixelSurface& surface, int x, int y, uint32_t rgb);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// 32-bit pixels (B, G, R, A bytes) to draw on.
struct PixelSurface {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// Draws Shift-JIS text as a text output does: the top of the character cell at y, the
// baseline at y + ascent, each glyph blended over the pixels in `rgb` (0xRRGGBB) by its
// coverage; the alpha bytes are left as they are. Clipped to the surface. Returns the
// advance in pixels. A lead byte at the end of the text draws nothing.
int font_text_out(int font, std::string_view text, const PixelSurface& surface, int x, int y,
                  uint32_t rgb);

// Advance of a text in pixels, as font_text_out would move.
int font_text_width(int font, std::string_view text);

// Coverage of a text (0-255 a pixel) into a grey buffer, placed as font_text_out places it.
void font_text_coverage(int font, std::string_view text, uint8_t* grey, int width, int height,
                        int pitch, int x, int y);

// The class library's 32-bit bitmap with its canvas: a font (face, height, bold, colour)
// and a solid brush. Colours are 0xRRGGBB.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // B, G, R, A; pitch = width x 4
    std::string font_name;
    int font_height = 0;
    bool font_bold = false;
    uint32_t font_colour = 0;
    uint32_t brush_colour = 0xFFFFFF;
};

void canvas_create(Canvas& canvas, int width, int height);
// Font size in points (the character height at 96 dots per inch).
void canvas_set_font_size(Canvas& canvas, int points);
int canvas_font(const Canvas& canvas);
PixelSurface canvas_surface(Canvas& canvas);
// Fills left, top to right, bottom (exclusive) with the brush, clipped.
void canvas_fill_rect(Canvas& canvas, int left, int top, int right, int bottom);
// Text output with an opaque background: the text's cell (advance x ascent + descent) is
// filled with the brush, then the text drawn in the font colour.
void canvas_text_out(Canvas& canvas, int x, int y, std::string_view text);
// The canvas's font through the outline rasteriser and its text metrics.
int canvas_glyph_outline(const Canvas& canvas, uint16_t code, GlyphOutline& out);
int canvas_ascent(const Canvas& canvas);

}  // namespace vesk
