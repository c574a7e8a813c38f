// The message font at start-up: the list of faces the player may choose from, the face in
// use, the glyph cell, and the glyph atlas read back from its cache file when it matches.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sjis.h"

namespace vesk {

constexpr int kFontCacheHeaderBytes = 128;
constexpr int kFontCacheNameBytes = 120;
constexpr const char* kFontCacheFile = "_FONTSET.VSK";

struct FontSetupState {
    StringList font_list;      // installed Japanese faces, in the installed order
    std::string default_face;  // the configured face
    int32_t glyph_cell_width = 0;
    int32_t glyph_cell_height = 0;
    int32_t glyph_cell_bytes = 0;
};
extern FontSetupState font_setup;

// Fills font_list: faces not for vertical writing, of the Shift-JIS character set, whose
// name holds a double-byte character.
void build_font_list();

// The default face from SLOT_MESSAGE_FONT_FACE and SLOT_MESSAGE_FONT_PREFER_MEIRYO, and
// config.font_face_name when it is empty; the Meiryo face gets one pixel more.
void choose_font_face();

// Cell width and height (glyph size + 12, + 20) and the bytes of a cell's two planes.
void compute_glyph_cell();

// Reads the atlas from the cache file into glyph_atlas.atlas when the file was written for
// this cell and face, holds every cell and not only blank ones; false (and the atlas
// untouched) otherwise.
bool read_font_atlas_cache();

// Start-up: font list, face choice, glyph cell, then the atlas from the cache or built.
void set_up_message_font();

}  // namespace vesk
