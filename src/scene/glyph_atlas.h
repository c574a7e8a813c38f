// The glyph atlas of the message font and the rasteriser's work bitmap and buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/fonts.h"

namespace vesk {

constexpr int kGlyphAtlasCells = 9264;
constexpr int kGlyphWorkBufferBytes = 65536;
constexpr int kGlyphWorkBitmapSide = 256;

struct GlyphAtlasState {
    // 256 x 256 at 32 bits; its canvas carries the font, white text on a black brush.
    Canvas work_bitmap;
    std::vector<uint8_t> outline_buffer;
    std::vector<uint8_t> blur_plane;
    std::vector<uint8_t> sized_cell;
    // kGlyphAtlasCells cells of glyph cell bytes each; empty until read or built.
    std::vector<uint8_t> atlas;
};
extern GlyphAtlasState glyph_atlas;

// Makes the work bitmap and the three work buffers (start-up).
void create_glyph_work_buffers();

// Renders the whole atlas for the current message font and writes the cache file.
void build_font_atlas();

}  // namespace vesk
