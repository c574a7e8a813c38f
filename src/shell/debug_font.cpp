/*
 * Draws debug text and sized canvas text into 32-bit soft images. build_debug_font zeroes an atlas
 * of glyph slots, marks each slot unrendered and records the work bitmap's font height and
 * boldness at that moment. debug_glyph renders a slot on its first request through the shared
 * glyph-atlas work bitmap, then restores that canvas's font and colours. draw_debug_text places
 * atlas glyphs in fixed 8-pixel columns, while draw_canvas_text renders each character straight
 * onto the work bitmap at the asked size. Until build_debug_font has run, debug_glyph returns
 * nullptr and nothing is drawn.
 */
#include "shell/debug_font.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/fonts.h"
#include "platform/sjis.h"
#include "platform/soft_image.h"
#include "scene/glyph_atlas.h"

namespace vesk {

DebugFontState debug_font;

namespace {

// 12 points at the screen's 96 dots per inch: a 16-pixel character.
constexpr int kDebugFontPoints = 12;
// The canvas cell must fit the 256 x 256 work bitmap.
constexpr int kMaxCanvasTextSize = kGlyphWorkBitmapSide - 20;

// pixels stays null when the image cannot be written; pitch is the bytes per row.
struct Target {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// A 32-bit soft image to write into; no pixels for anything else.
Target target_of(int image) {
    Target t;
    int format = dxlib_get_soft_image_format(image);
    if (format != static_cast<int>(PixelFormat::bgra) &&
        format != static_cast<int>(PixelFormat::xrgb))
        return t;
    dxlib_get_soft_image_size(image, &t.width, &t.height);
    t.pixels = dxlib_get_soft_image_pixels(image);
    t.pitch = dxlib_get_soft_image_pitch(image);
    return t;
}

// Writes outside the image are dropped. Multiplying by 0x01010101 copies the coverage into all
// four bytes before the colour mask: v 0x80 with colour 0xFFFF0000 gives 0x80800000, written low
// byte first.
void put_pixel(const Target& t, int x, int y, uint8_t v, uint32_t colour) {
    if (x < 0 || y < 0 || x >= t.width || y >= t.height) return;
    uint32_t value = (v * 0x01010101u) & colour;
    uint8_t* p = t.pixels + static_cast<ptrdiff_t>(y) * t.pitch + x * 4;
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

// Whether the glyph routine draws a code at all.
bool drawable(uint32_t code) {
    // Single bytes count from 0x20 to 0xDF. Double-byte codes need lead 0x81-0x9F or 0xE0-0xEF and
    // a trail of 0x40-0xFC.
    if (code < 0x20) return false;
    if (code <= 0xFF) return code < 0xE0;
    if (!((code >= 0x8140 && code <= 0x9FFF) || (code >= 0xE040 && code <= 0xEFFF))) return false;
    uint32_t trail = code & 0xFF;
    return trail >= 0x40 && trail <= 0xFC;
}

void draw_debug_glyph(uint32_t code, uint32_t colour, int x, const Target& t, int y) {
    if (!drawable(code)) return;
    const uint8_t* glyph = debug_glyph(code);
    if (glyph == nullptr) return;
    // Only nonzero coverage is written, so the image shows through around each glyph.
    for (int r = 0; r < kDebugGlyphSide; ++r)
        for (int c = 0; c < kDebugGlyphSide; ++c)
            if (uint8_t v = glyph[r * kDebugGlyphSide + c]) put_pixel(t, x + c, y + r, v, colour);
}

// Steps over a text as both writers do: a lead byte and the byte after it are one code.
template <typename Each>
void walk_codes(std::string_view text, Each each) {
    // column counts bytes, so a two-byte code takes two columns. each gets the one-based position
    // of the code's first byte, and returning false stops the walk.
    int column = 0;
    for (size_t i = 0; i < text.size();) {
        size_t len = char_length(text, i);
        auto b0 = static_cast<unsigned char>(text[i]);
        uint32_t code = len == 2 ? (b0 << 8 | static_cast<unsigned char>(text[i + 1])) : b0;
        if (!each(code, i + 1, column, text.substr(i, len))) return;
        column += static_cast<int>(len);
        i += len;
    }
}

void set_canvas_colours(Canvas& canvas) {
    canvas.font_colour = 0xFFFFFF;
    canvas.brush_colour = 0;
}

}  // namespace

int debug_glyph_slot(uint32_t code) {
    // Slots 0-191 hold 0x20-0xDF. Each lead byte then owns 189 slots, one per trail 0x40-0xFC.
    // Subtracting 0xC1 makes 0xE0 follow 0x9F: 0x8140 gives 192, 0x9FFC gives 6050 and 0xE040
    // gives 6051.
    if (code <= 0xFF) return code >= 0x20 && code <= 0xDF ? static_cast<int>(code - 0x20) : -1;
    uint32_t lead = code >> 8, trail = code & 0xFF;
    if (code > 0xFFFF || trail < 0x40 || trail > 0xFC) return -1;
    if (lead >= 0x81 && lead <= 0x9F)
        return static_cast<int>(192 + (lead - 0x81) * 189 + trail - 0x40);
    if (lead >= 0xE0 && lead <= 0xEF)
        return static_cast<int>(192 + (lead - 0xC1) * 189 + trail - 0x40);
    return -1;
}

void build_debug_font() {
    DebugFontState& f = debug_font;
    f.atlas.assign(static_cast<size_t>(kDebugGlyphSlots) * kDebugGlyphBytes, 0);
    f.unrendered.clear();
    Canvas& canvas = glyph_atlas.work_bitmap;
    // On this early return unrendered is empty, so debug_glyph hands back blank glyphs without
    // drawing.
    if (canvas.width < kDebugGlyphSide || canvas.height < kDebugGlyphSide) return;
    canvas.font_name = kMsGothic;
    canvas_set_font_size(canvas, kDebugFontPoints);
    set_canvas_colours(canvas);
    // Rendering every character takes a fifth of a second: each is rendered when first
    // drawn, in the font of this moment.
    f.font_height = canvas.font_height;
    f.bold = canvas.font_bold;
    f.unrendered.assign(kDebugGlyphSlots, true);
}

const uint8_t* debug_glyph(uint32_t code) {
    DebugFontState& f = debug_font;
    const int slot = debug_glyph_slot(code);
    if (slot < 0 || f.atlas.size() < static_cast<size_t>(kDebugGlyphSlots) * kDebugGlyphBytes)
        return nullptr;
    uint8_t* glyph = f.atlas.data() + static_cast<size_t>(slot) * kDebugGlyphBytes;
    // Already rendered slots, and every slot when unrendered is empty, are returned as stored.
    if (static_cast<size_t>(slot) >= f.unrendered.size() || !f.unrendered[slot]) return glyph;
    // The flag is cleared first, so a glyph that renders blank is not tried again.
    f.unrendered[slot] = false;
    // 0x7F, 0xA0 and the trail byte 0x7F stay blank.
    if (code == 0x7F || code == 0xA0 || (code > 0xFF && (code & 0xFF) == 0x7F)) return glyph;
    // The canvas's own font and colours are the message text's: they are put back.
    Canvas& canvas = glyph_atlas.work_bitmap;
    const std::string name = canvas.font_name;
    const int height = canvas.font_height;
    const bool bold = canvas.font_bold;
    const uint32_t font_colour = canvas.font_colour, brush_colour = canvas.brush_colour;
    canvas.font_name = kMsGothic;
    canvas.font_height = f.font_height;
    canvas.font_bold = f.bold;
    set_canvas_colours(canvas);
    // A single-byte code uses only the second byte.
    char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code)};
    const std::string_view ch =
        code > 0xFF ? std::string_view(bytes, 2) : std::string_view(bytes + 1, 1);
    // The cell is cleared with brush colour 0 and the text is drawn in white. The first byte of
    // each canvas pixel is then read as the coverage.
    canvas_fill_rect(canvas, 0, 0, kDebugGlyphSide, kDebugGlyphSide);
    canvas_text_out(canvas, 0, 0, ch);
    for (int r = 0; r < kDebugGlyphSide; ++r)
        for (int c = 0; c < kDebugGlyphSide; ++c)
            glyph[r * kDebugGlyphSide + c] =
                canvas.pixels[(static_cast<size_t>(r) * canvas.width + c) * 4];
    canvas.font_name = name;
    canvas.font_height = height;
    canvas.font_bold = bold;
    canvas.font_colour = font_colour;
    canvas.brush_colour = brush_colour;
    return glyph;
}

void draw_debug_text(std::string_view text, int x, int y, int image, uint32_t colour, int width) {
    Target t = target_of(image);
    if (!t.pixels) return;
    // The column limit leaves two columns spare: a width of 640 gives 78. A code is drawn while
    // its first byte's position is within the limit, so a two-byte code may start on the last
    // allowed byte.
    int limit = width / 8 - 2;
    if (static_cast<int>(text.size()) < limit) limit = static_cast<int>(text.size());
    walk_codes(text, [&](uint32_t code, size_t position, int column, std::string_view) {
        if (static_cast<int64_t>(position) > limit) return false;
        draw_debug_glyph(code, colour, x + 8 * column, t, y);
        return true;
    });
}

void draw_canvas_text(std::string_view text, int x, int y, int size, int image, uint32_t colour) {
    Target t = target_of(image);
    if (!t.pixels) return;
    Canvas& canvas = glyph_atlas.work_bitmap;
    // The cell of size + 20 rows must stay inside the work bitmap.
    size = std::clamp(size, 1, kMaxCanvasTextSize);
    const int cell_w = std::min(size + 12, canvas.width),
              cell_h = std::min(size + 20, canvas.height);
    walk_codes(text, [&](uint32_t code, size_t, int column, std::string_view ch) {
        // Control codes draw nothing but still take their column.
        if (code < 0x20) return true;
        // The whole position is truncated, so a negative x rounds toward zero too.
        int xk = static_cast<int>(x + size * column * 2 / 3.0);
        canvas_set_font_size(canvas, size);
        canvas_fill_rect(canvas, 0, 0, cell_w, cell_h);
        canvas_text_out(canvas, 0, 0, ch);
        for (int i = 0; i < cell_h; ++i)
            for (int j = 0; j < cell_w; ++j)
                if (uint8_t v = canvas.pixels[(static_cast<size_t>(i) * canvas.width + j) * 4])
                    put_pixel(t, xk + j, y + i, v, colour);
        return true;
    });
}

void create_debug_panes() {}

void reset_debug_script_list() {}

// Each line number is returned unchanged.
int map_debug_line(int line) {
    return line;
}

void finish_debug_log() {}

}  // namespace vesk
