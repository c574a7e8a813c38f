// The debug font: a fixed 16 x 16 font of every Shift-JIS character the system knows,
// rendered once at start-up, used by the system screens for their small texts; and text
// drawn through the work bitmap's canvas at any size.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vesk {

constexpr int kDebugGlyphSlots = 9264;
constexpr int kDebugGlyphSide = 16;
constexpr int kDebugGlyphBytes = kDebugGlyphSide * kDebugGlyphSide;

struct DebugFontState {
    // kDebugGlyphSlots slots of 16 x 16 intensities, rows from the top; empty until built.
    std::vector<uint8_t> atlas;
    // Slots whose glyph is rendered when first asked for (debug_glyph), with the font
    // height and weight the canvas had when the font was built; empty: the atlas is whole.
    std::vector<bool> unrendered;
    int font_height = 0;
    bool bold = false;
};
extern DebugFontState debug_font;

// The slot of a single-byte code or a double-byte code (lead << 8 | trail); -1 for none.
int debug_glyph_slot(uint32_t code);

// Makes the atlas with the work bitmap's canvas (which must exist) and leaves the canvas
// with the debug font.
void build_debug_font();
// The 16 x 16 glyph of a code, rendered on first use; null for a code without a slot or
// before the font is built.
const uint8_t* debug_glyph(uint32_t code);

// Draws text with the debug font at x, y into a 32-bit soft image: at most width / 8 - 2
// bytes, 8 pixels a single-byte and 16 a double-byte character; each glyph pixel becomes
// its intensity in all four bytes masked with `colour` (0xAARRGGBB).
void draw_debug_text(std::string_view text, int x, int y, int image, uint32_t colour, int width);

// Draws text through the canvas at `size` points, one character at a time, advancing
// size x 2 / 3 pixels a column.
void draw_canvas_text(std::string_view text, int x, int y, int size, int image, uint32_t colour);

// The debug panes are never drawn, so they are not kept: these do what the callers need.
void create_debug_panes();
void reset_debug_script_list();
int map_debug_line(int line);
void finish_debug_log();

}  // namespace vesk
