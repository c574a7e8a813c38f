#include "scene/glyph_atlas.h"

namespace vesk {

GlyphAtlasState glyph_atlas;

void create_glyph_work_buffers() {
    canvas_create(glyph_atlas.work_bitmap, kGlyphWorkBitmapSide, kGlyphWorkBitmapSide);
    glyph_atlas.work_bitmap.font_colour = 0xFFFFFF;
    glyph_atlas.work_bitmap.brush_colour = 0;
    glyph_atlas.outline_buffer.assign(kGlyphWorkBufferBytes, 0);
    glyph_atlas.blur_plane.assign(kGlyphWorkBufferBytes, 0);
    glyph_atlas.sized_cell.assign(kGlyphWorkBufferBytes, 0);
}

void build_font_atlas() {
    // Filled in with the message text engine.
}

}  // namespace vesk
