#include "shell/font_setup.h"

#include <algorithm>
#include <cstring>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "scene/glyph_atlas.h"
#include "shell/config.h"

namespace vesk {

FontSetupState font_setup;

namespace {

constexpr const char* kMeiryo = "\x83\x81\x83\x43\x83\x8a\x83\x49";  // メイリオ

bool has_double_byte(const std::string& name) {
    for (size_t i = 0; i + 1 < name.size(); ++i)
        if (is_lead_byte(static_cast<unsigned char>(name[i]))) return true;
    return false;
}

// A name as the cache header holds it: up to its first NUL, at most 120 bytes.
std::string_view header_name(std::string_view name) {
    name = name.substr(0, kFontCacheNameBytes);
    return name.substr(0, name.find('\0'));
}

}  // namespace

void build_font_list() {
    font_setup.font_list.clear();
    for (const InstalledFace& face : list_installed_faces()) {
        if (!face.name.empty() && face.name[0] == '@') continue;
        if (face.charset != kShiftJisCharset) continue;
        if (!has_double_byte(face.name)) continue;
        font_setup.font_list.add(face.name);
    }
}

void choose_font_face() {
    const int32_t face_kind = config.config_slots[SLOT_MESSAGE_FONT_FACE];
    font_setup.default_face = face_kind == 0 ? kMsMincho : face_kind == 1 ? kMsGothic : "";
    if (config.config_slots[SLOT_MESSAGE_FONT_PREFER_MEIRYO] != 0 &&
        font_setup.font_list.index_of(kMeiryo) >= 0)
        font_setup.default_face = kMeiryo;
    if (config.font_face_name.empty()) config.font_face_name = font_setup.default_face;
    if (config.font_face_name == kMeiryo) ++config.glyph_size;
}

void compute_glyph_cell() {
    font_setup.glyph_cell_width = config.glyph_size + 12;
    font_setup.glyph_cell_height = config.glyph_size + 20;
    font_setup.glyph_cell_bytes = font_setup.glyph_cell_width * font_setup.glyph_cell_height * 2;
}

bool read_font_atlas_cache() {
    const int w = font_setup.glyph_cell_width, h = font_setup.glyph_cell_height;
    if (w < 1 || h < 1 || w > 255 || h > 255) return false;
    File file = File::try_open(kFontCacheFile, FileMode::read);
    if (!file.is_open()) return false;
    const int64_t atlas_bytes =
        static_cast<int64_t>(kGlyphAtlasCells) * font_setup.glyph_cell_bytes;
    try {
        // A short file is rebuilt rather than half trusted; bytes past the atlas are ignored.
        if (file.size() < kFontCacheHeaderBytes + atlas_bytes) return false;
        uint8_t header[kFontCacheHeaderBytes];
        file.read_exact(header, sizeof header);
        if (header[0] != w || header[1] != h) return false;
        std::string_view stored(reinterpret_cast<const char*>(header + 2), kFontCacheNameBytes);
        if (header_name(stored) != header_name(config.font_face_name)) return false;
        // Read whole, never mapped: a program that rewrites or truncates the file while the
        // game runs must not reach the glyphs on screen.
        std::vector<uint8_t> atlas(static_cast<size_t>(atlas_bytes));
        file.read_exact(atlas.data(), atlas.size());
        // Cells all blank were rendered without a face: built again.
        if (!atlas_has_ink(atlas)) return false;
        finish_font_cache_write();
        glyph_atlas.atlas = std::move(atlas);
        return true;
    } catch (const EngineError&) {
        return false;
    }
}

void set_up_message_font() {
    build_font_list();
    choose_font_face();
    compute_glyph_cell();
    if (!read_font_atlas_cache()) build_font_atlas();
}

}  // namespace vesk
