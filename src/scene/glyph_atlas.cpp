#include "scene/glyph_atlas.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>
#include <thread>

#include "platform/files.h"
#include "platform/workers.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/font_setup.h"

namespace vesk {

GlyphAtlasState glyph_atlas;
bool (*font_cache_writer)(const std::string& os_path,
                          std::span<const std::span<const uint8_t>> pieces,
                          const std::atomic<bool>& cancel) = write_os_file_atomic;

namespace {

// The write of the cache file that the last build started. Declared after the atlas, so that
// a program ending without the exit sequence cancels it before the atlas it reads is freed
// (the old file, or none, stays, and the next start builds the atlas again).
struct CacheWrite {
    TaskGroup task;
    uint8_t header[kFontCacheHeaderBytes] = {};
    void end(bool cancelled) {
        if (cancelled) task.cancel();
        task.wait();
    }
};
CacheWrite cache_write;

// Codes rendered per turn of a build's worker: enough to keep the counter cold.
constexpr size_t kCodesPerTurn = 32;
// Threads of a build at most, each with a copy of the face: more cores gain little.
constexpr unsigned kMostBuildThreads = 16;

// The font one thread renders with: the work bitmap's canvas on the main thread, or a
// private copy of the same face on a build's worker.
struct CellFont {
    const Canvas* canvas = nullptr;
    FontCopy* copy = nullptr;
    uint32_t colour = 0xFFFFFF;

    int glyph_outline(int32_t code, GlyphOutline& out) const {
        const auto c = static_cast<uint16_t>(code);
        return copy ? copy->glyph_outline(c, out) : canvas_glyph_outline(*canvas, c, out);
    }
    int ascent() const { return copy ? copy->ascent() : canvas_ascent(*canvas); }
};

// A thread's work memory: the outline, the blur plane and the text-out bitmap.
struct CellScratch {
    GlyphOutline outline;
    std::vector<uint8_t>* blur_plane = nullptr;
    Canvas* bitmap = nullptr;
};

// Eight levels of a row, widened to 16 bits for the blur.
using U8x8 = uint8_t __attribute__((vector_size(8)));
using U16x8 = uint16_t __attribute__((vector_size(16)));
U16x8 widen(const uint8_t* p) {
    U8x8 bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    return __builtin_convertvector(bytes, U16x8);
}

// Pixels x0 <= x < x1, y0 <= y < y1 of a plane.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// One blur pass over the pixels of a box, within the inner pixels of the plane.
void blur_region(const uint8_t* source, uint8_t* destination, int width, int height, int weight,
                 Box box) {
    box = {std::max(box.x0, 1), std::max(box.y0, 1), std::min(box.x1, width - 1),
           std::min(box.y1, height - 1)};
    // A weight of m x 128 (m <= 32) gives (m x sum) >> 4 exactly, which 16-bit lanes hold.
    const bool lanes = weight % 128 == 0 && weight >= 0 && weight / 128 <= 32;
    const auto k = static_cast<uint16_t>(weight / 128);
    const U16x8 m = {k, k, k, k, k, k, k, k};
    for (int y = box.y0; y < box.y1; ++y) {
        const uint8_t* above = source + static_cast<size_t>(y - 1) * width;
        const uint8_t* row = above + width;
        const uint8_t* below = row + width;
        uint8_t* out = destination + static_cast<size_t>(y) * width;
        int x = box.x0;
        // Eight pixels at a time; their right neighbours are still in the row.
        for (; lanes && x + 8 <= box.x1; x += 8) {
            const U16x8 sum =
                (widen(above + x - 1) >> 1) + widen(above + x) + (widen(above + x + 1) >> 1) +
                widen(row + x - 1) + 2 * widen(row + x) + widen(row + x + 1) +
                (widen(below + x - 1) >> 1) + widen(below + x) + (widen(below + x + 1) >> 1);
            const U16x8 level = (m * sum) >> 4;
            const U8x8 bytes = __builtin_convertvector(level < 255 ? level : 255, U8x8);
            std::memcpy(out + x, &bytes, sizeof bytes);
        }
        for (; x < box.x1; ++x) {
            const int sum = above[x - 1] / 2 + above[x] + above[x + 1] / 2 + row[x - 1] +
                            2 * row[x] + row[x + 1] + below[x - 1] / 2 + below[x] +
                            below[x + 1] / 2;
            out[x] = static_cast<uint8_t>(std::min((weight * sum) >> 11, 255));
        }
    }
}

// The smallest box holding every level above 0; empty for a blank plane.
Box ink_box(const uint8_t* plane, int width, int height) {
    Box box{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = plane + static_cast<size_t>(y) * width;
        const uint8_t* first = std::find_if(row, row + width, [](uint8_t v) { return v != 0; });
        if (first == row + width) continue;
        const uint8_t* last =
            std::find_if(std::make_reverse_iterator(row + width), std::make_reverse_iterator(row),
                         [](uint8_t v) { return v != 0; })
                .base();
        box = {std::min(box.x0, static_cast<int>(first - row)), std::min(box.y0, y),
               std::max(box.x1, static_cast<int>(last - row)), y + 1};
    }
    return box;
}

// Outline levels run 0-64; four times that fills a byte, anything set stays visible.
uint8_t widen_level(int v) {
    return v <= 0 ? 0 : static_cast<uint8_t>(std::min(4 * v, 255));
}

void ensure_size(std::vector<uint8_t>& buffer, size_t size) {
    if (buffer.size() < size) buffer.resize(size, 0);
}

// Grey plane from the glyph's outline: the box placed by its origin under the ascent.
void copy_outline(const CellFont& font, CellScratch& scratch, int32_t code, uint8_t* plane, int cw,
                  int ch, int column_shift) {
    GlyphOutline& outline = scratch.outline;
    const int size = font.glyph_outline(code, outline);
    if (size <= 0 || size > kGlyphWorkBufferBytes) return;
    const int ascent = font.ascent();
    const int left = outline.origin_x + column_shift;
    const int top = ascent - outline.origin_y + 2;
    for (int r = 0; r < outline.black_box_y; ++r) {
        const int y = top + r;
        if (y < 0 || y >= ch) continue;
        const uint8_t* row = outline.levels.data() + static_cast<size_t>(r) * outline.pitch;
        for (int c = 0; c < outline.black_box_x; ++c) {
            const int x = left + c;
            if (x < 0 || x >= cw) continue;
            plane[static_cast<size_t>(y) * cw + x] = widen_level(row[c]);
        }
    }
}

// Grey plane from plain text output: the blue byte of the work bitmap's top-left pixels.
void copy_text_out(const CellFont& font, CellScratch& scratch, int32_t code, uint8_t* plane, int cw,
                   int ch) {
    Canvas& canvas = *scratch.bitmap;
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
    // The canvas's own text output first fills the text's cell with its brush, black as the
    // build sets it: on the black bitmap a copy's plain output gives the same pixels.
    if (font.copy)
        font.copy->text_out(text, canvas_surface(canvas), 0, 0, font.colour);
    else
        canvas_text_out(canvas, 0, 0, text);
    const int w = std::min(cw, canvas.width), h = std::min(ch, canvas.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            plane[static_cast<size_t>(y) * cw + x] =
                widen_level(canvas.pixels[(static_cast<size_t>(y) * canvas.width + x) * 4]);
}

void render_cell(const CellFont& font, CellScratch& scratch, int32_t code, uint8_t* cell, int cw,
                 int ch, int column_shift) {
    const size_t plane_bytes = static_cast<size_t>(cw) * ch;
    uint8_t* grey = cell;
    uint8_t* outline = cell + plane_bytes;
    // The blur plane grows for cells larger than its usual 65536 bytes.
    ensure_size(*scratch.blur_plane, std::max<size_t>(plane_bytes, kGlyphWorkBufferBytes));
    uint8_t* temp = scratch.blur_plane->data();
    std::memset(grey, 0, plane_bytes);
    std::memset(outline, 0, plane_bytes);
    std::memset(temp, 0, plane_bytes);
    if (config.font_primitive != 0)
        copy_text_out(font, scratch, code, grey, cw, ch);
    else
        copy_outline(font, scratch, code, grey, cw, ch, column_shift);
    // Each pass reaches one pixel further than the ink before it, and outside that every
    // level is 0, as the cleared planes already hold: only the grown box is worked. Each
    // pass's box holds those of the passes before, so nothing of them stays behind.
    Box box = ink_box(grey, cw, ch);
    if (box.empty()) return;
    const int weights[] = {512, 384, 384, 384};
    const uint8_t* from = grey;
    for (int pass = 0; pass < 4; ++pass) {
        box = {box.x0 - 1, box.y0 - 1, box.x1 + 1, box.y1 + 1};
        uint8_t* to = pass % 2 == 0 ? temp : outline;
        blur_region(from, to, cw, ch, weights[pass], box);
        from = to;
    }
}

// Renders on the main thread with the work bitmap's canvas.
void render_cell_here(int32_t code, uint8_t* cell, int cw, int ch, int column_shift) {
    const CellFont font{&glyph_atlas.work_bitmap};
    CellScratch scratch{{}, &glyph_atlas.blur_plane, &glyph_atlas.work_bitmap};
    render_cell(font, scratch, code, cell, cw, ch, column_shift);
}

// Every character the atlas holds: the single bytes 0x20-0x7E and 0xA1-0xDF, then each
// trail byte 0x40-0xFC but 0x7F of the lead bytes 0x81-0x9F and 0xE0-0xEF.
std::vector<int32_t> atlas_codes() {
    std::vector<int32_t> codes;
    for (int32_t c = 0x20; c <= 0x7E; ++c)
        codes.push_back(c);
    for (int32_t c = 0xA1; c <= 0xDF; ++c)
        codes.push_back(c);
    for (int32_t lead = 0x81; lead <= 0xEF; ++lead) {
        if (lead == 0xA0) lead = 0xE0;
        for (int32_t trail = 0x40; trail <= 0xFC; ++trail)
            if (trail != 0x7F) codes.push_back(lead << 8 | trail);
    }
    return codes;
}

// Renders every code into its atlas cell, each thread with its own copy of the face; the
// calling thread works too. Cells do not depend on each other, so the order is free.
void render_atlas_cells(const FontSource& source, uint32_t colour, int cw, int ch) {
    const std::vector<int32_t> codes = atlas_codes();
    const size_t cell_bytes = 2 * static_cast<size_t>(cw) * ch;
    uint8_t* atlas = glyph_atlas.atlas.data();
    std::atomic<size_t> next{0};
    auto work = [&] {
        FontCopy copy(source);
        if (!copy.is_open()) return;  // the others take its share
        std::vector<uint8_t> blur_plane;
        Canvas bitmap;
        if (config.font_primitive != 0)
            canvas_create(bitmap, kGlyphWorkBitmapSide, kGlyphWorkBitmapSide);
        const CellFont font{nullptr, &copy, colour};
        CellScratch scratch{{}, &blur_plane, &bitmap};
        for (size_t first; (first = next.fetch_add(kCodesPerTurn)) < codes.size();) {
            const size_t last = std::min(first + kCodesPerTurn, codes.size());
            for (size_t i = first; i < last; ++i) {
                const int32_t code = codes[i];
                uint8_t* cell = atlas + static_cast<size_t>(glyph_cell_index(code)) * cell_bytes;
                render_cell(font, scratch, code, cell, cw, ch, 0);
            }
        }
    };
    TaskGroup workers;
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMostBuildThreads);
    for (unsigned i = 1; i < cores; ++i)
        if (!workers.start(work)) break;  // fewer threads do the same work
    work();
    workers.wait();
}

// Writes the header and the atlas as they stand to the cache file, on a thread of its own.
void start_cache_write(int cw, int ch) {
    const std::string path = to_os_path(kFontCacheFile);
    if (path.empty()) return;
    uint8_t* header = cache_write.header;
    std::fill(header, header + kFontCacheHeaderBytes, 0);
    header[0] = static_cast<uint8_t>(cw);
    header[1] = static_cast<uint8_t>(ch);
    std::string_view name = config.font_face_name;
    name = name.substr(0, std::min<size_t>(name.find('\0'), kFontCacheNameBytes));
    std::copy(name.begin(), name.end(), header + 2);
    const std::span<const uint8_t> atlas(glyph_atlas.atlas);
    // The folder is fixed now: the game's current folder may change before the write ends.
    auto write = [path = absolute_os_path(path), header, atlas] {
        const std::span<const uint8_t> pieces[] = {{header, kFontCacheHeaderBytes}, atlas};
        // Failure goes unreported.
        font_cache_writer(path, std::span<const std::span<const uint8_t>>(pieces),
                          cache_write.task.cancelled());
    };
    if (!cache_write.task.start(write)) write();
}

}  // namespace

void create_glyph_work_buffers() {
    canvas_create(glyph_atlas.work_bitmap, kGlyphWorkBitmapSide, kGlyphWorkBitmapSide);
    glyph_atlas.work_bitmap.font_colour = 0xFFFFFF;
    glyph_atlas.work_bitmap.brush_colour = 0;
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
    blur_region(source, destination, width, height, weight, {1, 1, width - 1, height - 1});
}

bool rasterize_glyph(int32_t code, int32_t size) {
    if (size > 0) {
        const int64_t cw = static_cast<int64_t>(size) + 12, ch = static_cast<int64_t>(size) + 20;
        ensure_size(glyph_atlas.sized_cell, kGlyphWorkBufferBytes);
        if (2 * cw * ch > static_cast<int64_t>(glyph_atlas.sized_cell.size())) return false;
        glyph_atlas.work_bitmap.font_height = size;
        render_cell_here(code, glyph_atlas.sized_cell.data(), static_cast<int>(cw),
                         static_cast<int>(ch), 2);
        return true;
    }
    const int index = glyph_cell_index(code);
    const int cw = font_setup.glyph_cell_width, ch = font_setup.glyph_cell_height;
    if (index < 0 || cw < 1 || ch < 1) return false;
    const size_t cell_bytes = 2 * static_cast<size_t>(cw) * ch;
    if ((static_cast<size_t>(index) + 1) * cell_bytes > glyph_atlas.atlas.size()) return false;
    finish_font_cache_write();  // the write reads the atlas
    render_cell_here(code, glyph_atlas.atlas.data() + index * cell_bytes, cw, ch, 0);
    return true;
}

void build_font_atlas() {
    // The write of an earlier build reads the atlas about to be replaced; this build's write
    // takes its place.
    cache_write.end(true);
    const int cw = font_setup.glyph_cell_width, ch = font_setup.glyph_cell_height;
    if (cw < 1 || ch < 1) {
        glyph_atlas.atlas.clear();
        glyph_atlas.atlas.shrink_to_fit();
        return;
    }
    // The cell size holds for the whole run: a rebuild clears the memory it has, already
    // mapped, rather than taking new.
    glyph_atlas.atlas.assign(
        static_cast<size_t>(kGlyphAtlasCells) * 2 * static_cast<size_t>(cw) * ch, 0);
    glyph_atlas.atlas.shrink_to_fit();

    Canvas& canvas = glyph_atlas.work_bitmap;
    canvas.brush_colour = 0;
    canvas.font_name = config.font_face_name;
    canvas_set_font_size(canvas, config.glyph_size * 96 / kScreenDpi);
    canvas.font_colour = 0xFFFFFF;
    canvas.font_bold = vars.user_settings.g[SETTING_FONT_BOLD] != 0;

    // Without any face every cell stays blank.
    FontSource source;
    if (!font_source(canvas_font(canvas), source)) return;
    render_atlas_cells(source, canvas.font_colour, cw, ch);

    // A header byte cannot hold a larger cell: such a file would claim another size. A blank
    // atlas is never cached: the next start, with its fonts back, renders it again.
    if (cw > 255 || ch > 255 || !atlas_has_ink(glyph_atlas.atlas)) return;
    start_cache_write(cw, ch);
}

void finish_font_cache_write() {
    cache_write.end(false);
}

bool atlas_has_ink(const std::vector<uint8_t>& atlas) {
    return std::any_of(atlas.begin(), atlas.end(), [](uint8_t v) { return v != 0; });
}

}  // namespace vesk
