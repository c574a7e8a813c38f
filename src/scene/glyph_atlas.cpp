#include "scene/glyph_atlas.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/files.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/font_setup.h"

namespace vesk {

GlyphAtlasState glyph_atlas;

namespace {

// Outline levels run 0-64; four times that fills a byte, anything set stays visible.
uint8_t widen_level(int v) {
    return v <= 0 ? 0 : static_cast<uint8_t>(std::min(4 * v, 255));
}

void ensure_size(std::vector<uint8_t>& buffer, size_t size) {
    if (buffer.size() < size) buffer.resize(size, 0);
}

// Grey plane from the glyph's outline: the box placed by its origin under the ascent.
void copy_outline(int32_t code, uint8_t* plane, int cw, int ch, int column_shift) {
    Canvas& canvas = glyph_atlas.work_bitmap;
    GlyphOutline outline;
    const int size = canvas_glyph_outline(canvas, static_cast<uint16_t>(code), outline);
    if (size <= 0 || size > kGlyphWorkBufferBytes) return;
    std::vector<uint8_t>& buffer = glyph_atlas.outline_buffer;
    std::memcpy(buffer.data(), outline.levels.data(), static_cast<size_t>(size));
    const int ascent = canvas_ascent(canvas);
    const int left = outline.origin_x + column_shift;
    const int top = ascent - outline.origin_y + 2;
    for (int r = 0; r < outline.black_box_y; ++r) {
        const int y = top + r;
        if (y < 0 || y >= ch) continue;
        const uint8_t* row = buffer.data() + static_cast<size_t>(r) * outline.pitch;
        for (int c = 0; c < outline.black_box_x; ++c) {
            const int x = left + c;
            if (x < 0 || x >= cw) continue;
            plane[static_cast<size_t>(y) * cw + x] = widen_level(row[c]);
        }
    }
}

// Grey plane from plain text output: the blue byte of the work bitmap's top-left pixels.
void copy_text_out(int32_t code, uint8_t* plane, int cw, int ch) {
    Canvas& canvas = glyph_atlas.work_bitmap;
    char bytes[2];
    std::string_view text;
    if (code > 0xFF) {
        bytes[0] = static_cast<char>(code >> 8);
        bytes[1] = static_cast<char>(code);
        text = std::string_view(bytes, 2);
    } else {
        bytes[0] = static_cast<char>(code);
        text = std::string_view(bytes, 1);
    }
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0);
    canvas_text_out(canvas, 0, 0, text);
    const int w = std::min(cw, canvas.width), h = std::min(ch, canvas.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            plane[static_cast<size_t>(y) * cw + x] =
                widen_level(canvas.pixels[(static_cast<size_t>(y) * canvas.width + x) * 4]);
}

void render_cell(int32_t code, uint8_t* cell, int cw, int ch, int column_shift) {
    const size_t plane_bytes = static_cast<size_t>(cw) * ch;
    uint8_t* grey = cell;
    uint8_t* outline = cell + plane_bytes;
    ensure_size(glyph_atlas.outline_buffer, kGlyphWorkBufferBytes);
    // The blur plane grows for cells larger than its usual 65536 bytes.
    ensure_size(glyph_atlas.blur_plane, std::max<size_t>(plane_bytes, kGlyphWorkBufferBytes));
    uint8_t* temp = glyph_atlas.blur_plane.data();
    std::memset(grey, 0, plane_bytes);
    std::memset(outline, 0, plane_bytes);
    std::memset(temp, 0, plane_bytes);
    if (config.font_primitive != 0)
        copy_text_out(code, grey, cw, ch);
    else
        copy_outline(code, grey, cw, ch, column_shift);
    blur_glyph_plane(grey, temp, cw, 512, ch);
    blur_glyph_plane(temp, outline, cw, 384, ch);
    blur_glyph_plane(outline, temp, cw, 384, ch);
    blur_glyph_plane(temp, outline, cw, 384, ch);
}

}  // namespace

void create_glyph_work_buffers() {
    canvas_create(glyph_atlas.work_bitmap, kGlyphWorkBitmapSide, kGlyphWorkBitmapSide);
    glyph_atlas.work_bitmap.font_colour = 0xFFFFFF;
    glyph_atlas.work_bitmap.brush_colour = 0;
    glyph_atlas.outline_buffer.assign(kGlyphWorkBufferBytes, 0);
    glyph_atlas.blur_plane.assign(kGlyphWorkBufferBytes, 0);
    glyph_atlas.sized_cell.assign(kGlyphWorkBufferBytes, 0);
}

int glyph_cell_index(int32_t code) {
    if (code >= 0x20 && code <= 0xDF) return code - 0x20;
    if (code < 0x100 || code > 0xFFFF) return -1;
    const int lead = code >> 8, trail = code & 0xFF;
    if (trail < 0x40 || trail > 0xFC) return -1;
    if (lead >= 0x81 && lead <= 0x9F) return 192 + (lead - 0x81) * 189 + (trail - 0x40);
    if (lead >= 0xE0 && lead <= 0xEF) return 192 + (31 + lead - 0xE0) * 189 + (trail - 0x40);
    return -1;
}

void blur_glyph_plane(const uint8_t* source, uint8_t* destination, int width, int weight,
                      int height) {
    for (int y = 1; y < height - 1; ++y) {
        const uint8_t* above = source + static_cast<size_t>(y - 1) * width;
        const uint8_t* row = above + width;
        const uint8_t* below = row + width;
        uint8_t* out = destination + static_cast<size_t>(y) * width;
        for (int x = 1; x < width - 1; ++x) {
            const int sum = above[x - 1] / 2 + above[x] + above[x + 1] / 2 + row[x - 1] +
                            2 * row[x] + row[x + 1] + below[x - 1] / 2 + below[x] +
                            below[x + 1] / 2;
            out[x] = static_cast<uint8_t>(std::min((weight * sum) >> 11, 255));
        }
    }
}

bool rasterize_glyph(int32_t code, int32_t size) {
    if (size > 0) {
        const int64_t cw = static_cast<int64_t>(size) + 12, ch = static_cast<int64_t>(size) + 20;
        ensure_size(glyph_atlas.sized_cell, kGlyphWorkBufferBytes);
        if (2 * cw * ch > static_cast<int64_t>(glyph_atlas.sized_cell.size())) return false;
        glyph_atlas.work_bitmap.font_height = size;
        render_cell(code, glyph_atlas.sized_cell.data(), static_cast<int>(cw), static_cast<int>(ch),
                    2);
        return true;
    }
    const int index = glyph_cell_index(code);
    const int cw = font_setup.glyph_cell_width, ch = font_setup.glyph_cell_height;
    if (index < 0 || cw < 1 || ch < 1) return false;
    const size_t cell_bytes = 2 * static_cast<size_t>(cw) * ch;
    if ((static_cast<size_t>(index) + 1) * cell_bytes > glyph_atlas.atlas.size()) return false;
    render_cell(code, glyph_atlas.atlas.data() + index * cell_bytes, cw, ch, 0);
    return true;
}

void build_font_atlas() {
    const int cw = font_setup.glyph_cell_width, ch = font_setup.glyph_cell_height;
    glyph_atlas.atlas.clear();
    glyph_atlas.atlas.shrink_to_fit();
    if (cw < 1 || ch < 1) return;
    glyph_atlas.atlas.assign(
        static_cast<size_t>(kGlyphAtlasCells) * 2 * static_cast<size_t>(cw) * ch, 0);

    Canvas& canvas = glyph_atlas.work_bitmap;
    canvas.brush_colour = 0;
    canvas.font_name = config.font_face_name;
    canvas_set_font_size(canvas, config.glyph_size * 96 / kScreenDpi);
    canvas.font_colour = 0xFFFFFF;
    canvas.font_bold = vars.user_settings.g[SETTING_FONT_BOLD] != 0;

    for (int32_t c = 0x20; c <= 0x7E; ++c)
        rasterize_glyph(c, 0);
    for (int32_t c = 0xA1; c <= 0xDF; ++c)
        rasterize_glyph(c, 0);
    for (int32_t lead = 0x81; lead <= 0xEF; ++lead) {
        if (lead == 0xA0) lead = 0xE0;
        for (int32_t trail = 0x40; trail <= 0xFC; ++trail)
            if (trail != 0x7F) rasterize_glyph(lead << 8 | trail, 0);
    }

    // A header byte cannot hold a larger cell: such a file would claim another size.
    if (cw > 255 || ch > 255) return;
    std::vector<uint8_t> file(kFontCacheHeaderBytes, 0);
    file[0] = static_cast<uint8_t>(cw);
    file[1] = static_cast<uint8_t>(ch);
    std::string_view name = config.font_face_name;
    name = name.substr(0, std::min<size_t>(name.find('\0'), kFontCacheNameBytes));
    std::copy(name.begin(), name.end(), file.begin() + 2);
    file.insert(file.end(), glyph_atlas.atlas.begin(), glyph_atlas.atlas.end());
    write_file_atomic(kFontCacheFile, file.data(), file.size());  // failure goes unreported
}

}  // namespace vesk
