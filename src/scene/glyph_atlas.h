// The glyph atlas of the message font and the rasteriser's work bitmap and buffers.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/fonts.h"

namespace vesk {

constexpr int kGlyphAtlasCells = 9264;
constexpr int kGlyphWorkBufferBytes = 65536;
constexpr int kGlyphWorkBitmapSide = 256;

struct GlyphAtlasState {
    // 256 x 256 at 32 bits; its canvas carries the font, white text on a black brush.
    Canvas work_bitmap;
    std::vector<uint8_t> blur_plane;
    std::vector<uint8_t> sized_cell;
    // kGlyphAtlasCells cells of glyph cell bytes each; empty until read or built. Held in
    // memory: nothing done to the cache file afterwards reaches it. After a build the cache
    // file is written from it on a thread of its own, so it changes only through the
    // functions here and read_font_atlas_cache, which first end that write.
    std::vector<uint8_t> atlas;
};
extern GlyphAtlasState glyph_atlas;

// Makes the work bitmap and the three work buffers (start-up).
void create_glyph_work_buffers();

// The atlas cell of a character (a single byte, or lead x 256 + trail): 0-191 for 0x20-0xDF,
// then 189 trail bytes 0x40-0xFC for each lead byte 0x81-0x9F and 0xE0-0xEF; -1 for none.
int glyph_cell_index(int32_t code);

// One outline blur pass over a width x height plane: each inner pixel gets weight / 2048 of
// its 3 x 3 neighbourhood (centre twice, corners halved), at most 255. Border pixels of
// the destination are left as they are.
void blur_glyph_plane(const uint8_t* source, uint8_t* destination, int width, int weight,
                      int height);

// Renders a character into two planes: grey levels, then the blurred outline. Size 0 uses
// its atlas cell with the canvas font as build_font_atlas left it; a size above 0 sets the
// canvas font to that cell height in pixels (it stays set) and renders into the first
// 2 x (size + 12) x (size + 20) bytes of sized_cell. False when there is no cell: a code
// without one, no atlas yet, or a sized cell too large for the buffer.
bool rasterize_glyph(int32_t code, int32_t size);

// Renders the whole atlas for the current message font (face, glyph size, bold) into cells
// of the start-up cell size, on every core, then starts rewriting the cache file in the
// background (a write still running from an earlier build is dropped first: the new one
// replaces it). An atlas without ink (no usable face) is not written.
void build_font_atlas();

// Waits until the cache file write of the last build has ended (at exit, at the engine's
// reset, and before the atlas changes otherwise). A write that never finishes (the program
// killed) leaves the old file or none.
void finish_font_cache_write();

// What the cache write runs on its thread: write_os_file_atomic, or in a test one that holds
// the write open.
extern bool (*font_cache_writer)(const std::string& os_path,
                                 std::span<const std::span<const uint8_t>> pieces,
                                 const std::atomic<bool>& cancel);

// False when every byte is 0: what a build without any face gives.
bool atlas_has_ink(const std::vector<uint8_t>& atlas);

}  // namespace vesk
