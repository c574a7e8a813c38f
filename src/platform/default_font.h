// The kit's default font: short texts drawn straight into the back buffer in a Gothic face,
// with a one-pixel edge, at a size that stays until set again.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

constexpr int kDefaultFontSize = 16;

struct DefaultFontState {
    int size = kDefaultFontSize;  // character height in pixels
};
extern DefaultFontState default_font;

// Sizes below 1 restore the default size.
int dxlib_set_font_size(int size);
int dxlib_get_font_size();
// Width in pixels of a Shift-JIS text as dxlib_draw_string draws it (the edge not counted).
int dxlib_get_draw_string_width(std::string_view text);
// Draws a Shift-JIS text with its top-left at (x, y) in `colour` (0xRRGGBB) over a
// one-pixel edge in `edge_colour`, at the current blend mode and opacity.
int dxlib_draw_string(int x, int y, std::string_view text, uint32_t colour, uint32_t edge_colour);

// The text with its edge as a 32-bit soft image (straight alpha); its pixel (origin_x,
// origin_y) lies at the text's top-left. -1 for an empty text. The caller deletes it.
int make_string_image(std::string_view text, uint32_t colour, uint32_t edge_colour, int* origin_x,
                      int* origin_y);

}  // namespace vesk
