/*
 * Turns Shift-JIS face names and heights into FreeType faces found through fontconfig, and draws
 * Shift-JIS text with them into 32-bit pixels, greyscale coverage masks or per-glyph level
 * bitmaps. A global service, started on first use, holds the FreeType library, a CP932-to-UTF-32LE
 * converter, the loaded faces and a cache from face, height and bold to a handle, which is an
 * index into the faces. Each character goes from Shift-JIS code to Unicode through iconv, then to
 * a glyph index and a rendered bitmap. Canvas calls keep a font name, height, bold flag and
 * colours, and reopen the font through the cache on every call. FontCopy loads its own library,
 * converter and face from a FontSource, so it draws apart from the shared service.
 */
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <iconv.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include "platform/encoding.h"
#include "platform/sjis.h"

namespace vesk {

namespace {

// Heights beyond this are clamped: no caller needs larger text, and it bounds the
// rasteriser's buffers.
constexpr int kMaxFontHeight = 1024;
// What a height of 0 (the font object's default) turns into.
constexpr int kDefaultFontHeight = -16;

// ascent and descent are whole pixels, rounded from the face's scaled Windows metrics;
// synthetic_bold asks render() to thicken each outline.
struct FontEntry {
    FT_Face face = nullptr;
    bool synthetic_bold = false;
    int ascent = 0;
    int descent = 0;
    std::string family;
    FontSource source;  // what a worker's copy opens again
};

// The code here only appends to fonts, so a handle keeps naming the same entry. A failed open is
// cached as -1, so it is not retried.
struct FontService {
    bool started = false;
    FT_Library library = nullptr;
    // iconv_open's failure value; unicode_of checks for it and then converts nothing.
    iconv_t to_utf32 = reinterpret_cast<iconv_t>(-1);
    std::vector<FontEntry> fonts;
    std::map<std::string, int> handles;  // face \0 height \0 bold -> handle
};
FontService service;

// Calls that only look a handle up need not start the service: with no fonts loaded, entry()
// returns null for every handle.
void start_service() {
    if (service.started) return;
    service.started = true;
    FcInit();
    // Frees fontconfig's configuration at exit, so leak checkers see only our own memory.
    std::atexit([] { FcFini(); });
    // A null library makes open_font return -1 for every request.
    if (FT_Init_FreeType(&service.library) != 0) service.library = nullptr;
    // When this fails, every character converts to 0, so text draws nothing and measures 0.
    service.to_utf32 = iconv_open("UTF-32LE", "CP932");
}

// The Unicode character of one Shift-JIS code, 0 when code page 932 has none.
char32_t unicode_of(iconv_t to_utf32, uint16_t code) {
    if (to_utf32 == reinterpret_cast<iconv_t>(-1)) return 0;
    char in[2];
    size_t in_left;
    // Two-byte codes go high byte first, as in the text: 0x82A0 is fed as the bytes 0x82, 0xA0.
    if (code > 0xFF) {
        in[0] = static_cast<char>(code >> 8);
        in[1] = static_cast<char>(code & 0xFF);
        in_left = 2;
    } else {
        in[0] = static_cast<char>(code);
        in_left = 1;
    }
    unsigned char out[8];
    char* src = in;
    char* dst = reinterpret_cast<char*>(out);
    size_t out_left = sizeof out;
    // Resets the converter's shift state, so an earlier failed conversion cannot affect this one.
    iconv(to_utf32, nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(to_utf32, &src, &in_left, &dst, &out_left);
    // Exactly four output bytes means the whole input became a single character. An unmapped code,
    // a partial one, or input giving several characters all yield 0.
    if (r == static_cast<size_t>(-1) || in_left != 0 || sizeof out - out_left != 4) return 0;
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

// Any answer except a different language counts, so a face listed for a territory variant of
// Japanese also qualifies.
bool covers_japanese(FcPattern* pattern) {
    FcLangSet* langs = nullptr;
    if (FcPatternGetLangSet(pattern, FC_LANG, 0, &langs) != FcResultMatch) return false;
    return FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
}

// FcPatternGetInteger writes nothing when a property is missing, so these defaults stand in for it
// when styles are ranked.
struct FaceFile {
    std::string file;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    bool japanese = false;
};

// The outline faces of one family (any of its names, ignoring case).
std::vector<FaceFile> faces_of_family(const std::string& family_utf8) {
    std::vector<FaceFile> out;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family_utf8.c_str()));
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcObjectSet* objects =
        FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_LANG, nullptr);
    // FcFontList applies no configuration substitution, so only faces really carrying the name
    // come back. resolve() relies on this to tell an installed family from an absent one.
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            // A face with no file cannot be opened again by FontSource, so it is skipped.
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
            FaceFile f;
            f.file = reinterpret_cast<const char*>(file);
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &f.index);
            FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &f.weight);
            FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &f.slant);
            f.japanese = covers_japanese(set->fonts[i]);
            out.push_back(std::move(f));
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return out;
}

// The first family name of the best Japanese face fontconfig offers for a generic family.
std::string japanese_generic(const char* generic) {
    std::string family;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    if (set) {
        for (int i = 0; i < set->nfont && family.empty(); ++i) {
            FcBool outline = FcFalse;
            FcPatternGetBool(set->fonts[i], FC_OUTLINE, 0, &outline);
            FcChar8* name = nullptr;
            if (outline && covers_japanese(set->fonts[i]) &&
                FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch)
                family = reinterpret_cast<const char*>(name);
        }
        FcFontSetDestroy(set);
    }
    FcPatternDestroy(pattern);
    return family;
}

// The Windows faces the game data names, and what stands in for them. A face that is
// installed under the requested name is always taken first.
struct FaceAlias {
    const char* sjis_name;
    const char* family;   // the stand-in (UTF-8)
    const char* generic;  // when the stand-in is not installed
};
// Matched against the requested name ignoring case; only the first alias whose name matches is
// used.
constexpr FaceAlias kFaceAliases[] = {
    {kMsMincho, "IPAMincho", "serif"},
    {kMsGothic, "IPAGothic", "sans-serif"},
};

// Picks the face of a family closest to the wanted weight: upright first, then weight,
// then file name, so the choice never depends on the listing order.
const FaceFile* pick_style(const std::vector<FaceFile>& faces, bool bold) {
    const FaceFile* best = nullptr;
    int want = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    auto rank = [&](const FaceFile& f) {
        return std::make_tuple(f.slant != FC_SLANT_ROMAN, std::abs(f.weight - want), f.file,
                               f.index);
    };
    for (const FaceFile& f : faces)
        if (!best || rank(f) < rank(*best)) best = &f;
    return best;
}

std::vector<FaceFile> resolve(std::string_view face_sjis, std::string& family) {
    std::string utf8 = cp932_to_utf8(face_sjis);
    if (!utf8.empty()) {
        auto faces = faces_of_family(utf8);
        if (!faces.empty()) {
            family = utf8;
            return faces;
        }
    }
    const char* generic = "sans-serif";
    for (const FaceAlias& alias : kFaceAliases) {
        if (!equals_ignore_case(face_sjis, alias.sjis_name)) continue;
        auto faces = faces_of_family(alias.family);
        if (!faces.empty() && faces.front().japanese) {
            family = alias.family;
            return faces;
        }
        generic = alias.generic;
        break;
    }
    // Not installed: a Japanese face of the alias's kind, else a Japanese Gothic.
    for (const char* g : {generic, "sans-serif"}) {
        family = japanese_generic(g);
        if (!family.empty()) return faces_of_family(family);
    }
    return {};
}

// A negative height is a pixel em size. A positive one is a cell height that the Windows ascent
// plus descent fill. Without usable metrics, a positive height is also taken as an em size.
void set_height(FT_Face face, int height, int ascent_units, int descent_units) {
    if (height < 0 || ascent_units + descent_units <= 0) {
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(height < 0 ? -height : height));
        return;
    }
    // A cell height: the Windows ascent plus descent fill it.
    int64_t em26 = (static_cast<int64_t>(height) * 64 * face->units_per_EM +
                    (ascent_units + descent_units) / 2) /
                   (ascent_units + descent_units);
    // A floor of 64 (one pixel) keeps a tiny cell from asking for a zero size.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::max<int64_t>(em26, 64)), 72, 72);
}

// Opens the face a source names at its height; the ascent and descent as the old text
// metrics gave them.
bool load_face(FT_Library library, const FontSource& source, FontEntry& f) {
    if (FT_New_Face(library, source.file.c_str(), source.index, &f.face) != 0) return false;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f.face, FT_SFNT_OS2));
    // FreeType's descender is negative, so it is negated to match the positive usWinDescent.
    int asc_units = f.face->ascender, desc_units = -f.face->descender;
    if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        asc_units = os2->usWinAscent;
        desc_units = os2->usWinDescent;
    }
    set_height(f.face, source.height, asc_units, desc_units);
    FT_Fixed scale = f.face->size->metrics.y_scale;
    // FT_MulFix scales font units to 26.6 pixels; adding 32 and shifting by 6 rounds to the
    // nearest pixel.
    f.ascent = static_cast<int>((FT_MulFix(asc_units, scale) + 32) >> 6);
    f.descent = static_cast<int>((FT_MulFix(desc_units, scale) + 32) >> 6);
    f.synthetic_bold = source.synthetic_bold;
    f.source = source;
    return true;
}

// The -1 cached for a failed open lands here as null, so each accessor returns its neutral value.
FontEntry* entry(int font) {
    if (font < 0 || font >= static_cast<int>(service.fonts.size())) return nullptr;
    return &service.fonts[font];
}

// Loads and renders one character into the glyph slot; false when there is nothing to draw.
bool render(FontEntry& f, char32_t ch) {
    FT_UInt index = FT_Get_Char_Index(f.face, ch);
    if (index == 0) return false;
    // FT_LOAD_NO_BITMAP forces the outline even where the face embeds bitmaps, so emboldening and
    // anti-aliased rendering always apply.
    if (FT_Load_Glyph(f.face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) return false;
    if (f.synthetic_bold) FT_GlyphSlot_Embolden(f.face->glyph);
    return FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_NORMAL) == 0;
}

// Reads the glyph slot, so it holds only for the glyph render() just loaded.
int advance_of(const FontEntry& f) {
    return static_cast<int>((f.face->glyph->advance.x + 32) >> 6);
}

// Walks a Shift-JIS text, handing each character's coverage to `put` (x, y, coverage) and
// returning the advance.
template <typename Put>
int walk_text(FontEntry& f, iconv_t to_utf32, std::string_view text, int x, int y, Put put) {
    int pen = x;
    for (size_t i = 0; i < text.size();) {
        size_t len = char_length(text, i);
        auto b0 = static_cast<unsigned char>(text[i]);
        uint16_t code =
            len == 2 ? static_cast<uint16_t>(b0 << 8 | static_cast<unsigned char>(text[i + 1]))
                     : b0;
        i += len;
        // A lead byte counted as one byte long has no trail byte after it, as at the end of the
        // text, and is skipped.
        if (len == 1 && is_lead_byte(b0)) continue;
        char32_t ch = unicode_of(to_utf32, code);
        if (ch == 0) continue;
        // A character the face lacks draws nothing and takes no room.
        if (!render(f, ch)) continue;
        const FT_Bitmap& bm = f.face->glyph->bitmap;
        int left = pen + f.face->glyph->bitmap_left;
        // bitmap_top is measured up from the baseline, and the baseline sits ascent pixels below
        // y, so y is the top of the text cell.
        int top = y + f.ascent - f.face->glyph->bitmap_top;
        for (unsigned r = 0; r < bm.rows; ++r) {
            const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
            for (unsigned c = 0; c < bm.width; ++c)
                if (row[c]) put(left + static_cast<int>(c), top + static_cast<int>(r), row[c]);
        }
        pen += advance_of(f);
    }
    return pen - x;
}

// One character's outline levels (0-64) from a face.
int glyph_outline_of(FontEntry& f, iconv_t to_utf32, uint16_t code, GlyphOutline& out) {
    // Cleared field by field: the level buffer's memory serves the next glyph.
    out.black_box_x = out.black_box_y = out.origin_x = out.origin_y = out.pitch = 0;
    out.levels.clear();
    char32_t ch = unicode_of(to_utf32, code);
    if (ch == 0) return -1;
    if (!render(f, ch)) return 0;
    const FT_GlyphSlot slot = f.face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.width == 0 || bm.rows == 0) return 0;
    out.black_box_x = static_cast<int>(bm.width);
    out.black_box_y = static_cast<int>(bm.rows);
    out.origin_x = slot->bitmap_left;
    out.origin_y = slot->bitmap_top;
    // Rows are padded to a multiple of four bytes: a width of 13 gives a pitch of 16, with the
    // padding left at 0.
    out.pitch = (out.black_box_x + 3) & ~3;
    out.levels.assign(static_cast<size_t>(out.pitch) * out.black_box_y, 0);
    for (int r = 0; r < out.black_box_y; ++r) {
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
        for (int c = 0; c < out.black_box_x; ++c)
            out.levels[static_cast<size_t>(r) * out.pitch + c] =
                static_cast<uint8_t>((row[c] * 64 + 127) / 255);
    }
    return static_cast<int>(out.levels.size());
}

// Text blended over 32-bit pixels in one colour by its coverage.
int text_out_of(FontEntry& f, iconv_t to_utf32, std::string_view text, const PixelSurface& s, int x,
                int y, uint32_t rgb) {
    const int src[3] = {static_cast<int>(rgb & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                        static_cast<int>(rgb >> 16 & 0xFF)};
    return walk_text(f, to_utf32, text, x, y, [&](int px, int py, int a) {
        // Each pixel is clipped on its own, so text may start off the surface; a null pixel buffer
        // only measures.
        if (px < 0 || py < 0 || px >= s.width || py >= s.height || !s.pixels) return;
        uint8_t* p = s.pixels + static_cast<ptrdiff_t>(py) * s.pitch + px * 4;
        for (int k = 0; k < 3; ++k)
            p[k] = static_cast<uint8_t>(p[k] + (src[k] - p[k]) * a / 255);
    });
}

}  // namespace

// For each face, the family name tagged "ja" is used when there is one, else the first name. Names
// with no CP932 spelling are dropped. The map merges faces sharing a name, and the result comes
// out in the byte order of the Shift-JIS names.
std::vector<InstalledFace> list_installed_faces() {
    start_service();
    std::map<std::string, int> by_name;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_LANG, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcPattern* font = set->fonts[i];
            FcChar8* name = nullptr;
            std::string chosen;
            for (int k = 0; FcPatternGetString(font, FC_FAMILY, k, &name) == FcResultMatch; ++k) {
                FcChar8* lang = nullptr;
                bool ja = FcPatternGetString(font, FC_FAMILYLANG, k, &lang) == FcResultMatch &&
                          std::strcmp(reinterpret_cast<const char*>(lang), "ja") == 0;
                if (k == 0 || ja) chosen = reinterpret_cast<const char*>(name);
                if (ja) break;
            }
            auto sjis = utf8_to_cp932(chosen);
            if (chosen.empty() || !sjis) continue;
            int charset = covers_japanese(font) ? kShiftJisCharset : kAnsiCharset;
            auto [it, fresh] = by_name.emplace(*sjis, charset);
            // A name counts as Shift-JIS when any of its faces covers Japanese.
            if (!fresh && charset == kShiftJisCharset) it->second = charset;
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    std::vector<InstalledFace> out;
    for (auto& [name, charset] : by_name)
        out.push_back({name, charset});
    return out;
}

// Rounds half away from zero: points * kScreenDpi = 900 gives (900 + 36) / 72 = 13, a height of
// -13. The negative sign makes it an em size for set_height, clamped to 1024 pixels.
int font_height_for_points(int points) {
    // Rounded as the old MulDiv did.
    int64_t v = static_cast<int64_t>(points) * kScreenDpi;
    int64_t h = v >= 0 ? (v + 36) / 72 : (v - 36) / 72;
    return static_cast<int>(-std::clamp<int64_t>(h, -kMaxFontHeight, kMaxFontHeight));
}

int open_font(std::string_view face, int height, bool bold) {
    start_service();
    if (!service.library) return -1;
    if (height == 0) height = kDefaultFontHeight;
    height = std::clamp(height, -kMaxFontHeight, kMaxFontHeight);
    // The key holds the name's bytes as given, so spellings differing only in case get separate
    // cache entries.
    std::string key(face);
    key += '\0';
    key += std::to_string(height);
    key += '\0';
    key += bold ? 'b' : 'n';
    auto found = service.handles.find(key);
    if (found != service.handles.end()) return found->second;

    int handle = -1;
    std::string family;
    auto faces = resolve(face, family);
    if (const FaceFile* pick = pick_style(faces, bold)) {
        FontEntry f;
        // Bold is synthesised only when the chosen face is lighter than demibold.
        const FontSource source{pick->file, pick->index, height,
                                bold && pick->weight < FC_WEIGHT_DEMIBOLD};
        if (load_face(service.library, source, f)) {
            f.family = family;
            handle = static_cast<int>(service.fonts.size());
            service.fonts.push_back(std::move(f));
        }
    }
    service.handles.emplace(key, handle);
    return handle;
}

bool font_source(int font, FontSource& out) {
    FontEntry* f = entry(font);
    if (!f) return false;
    out = f->source;
    return true;
}

std::string font_family(int font) {
    FontEntry* f = entry(font);
    return f ? f->family : std::string();
}

int font_ascent(int font) {
    FontEntry* f = entry(font);
    return f ? f->ascent : 0;
}

int font_descent(int font) {
    FontEntry* f = entry(font);
    return f ? f->descent : 0;
}

// An unknown handle gives -1 with `out` emptied.
int font_glyph_outline(int font, uint16_t code, GlyphOutline& out) {
    out = GlyphOutline{};
    FontEntry* f = entry(font);
    return f ? glyph_outline_of(*f, service.to_utf32, code, out) : -1;
}

int font_text_out(int font, std::string_view text, const PixelSurface& s, int x, int y,
                  uint32_t rgb) {
    FontEntry* f = entry(font);
    return f ? text_out_of(*f, service.to_utf32, text, s, x, y, rgb) : 0;
}

int font_text_width(int font, std::string_view text) {
    FontEntry* f = entry(font);
    if (!f) return 0;
    // Measures by rendering every glyph and drawing none, so its width matches what font_text_out
    // advances.
    return walk_text(*f, service.to_utf32, text, 0, 0, [](int, int, int) {});
}

void font_text_coverage(int font, std::string_view text, uint8_t* grey, int width, int height,
                        int pitch, int x, int y) {
    FontEntry* f = entry(font);
    if (!f) return;
    walk_text(*f, service.to_utf32, text, x, y, [&](int px, int py, int a) {
        if (px < 0 || py < 0 || px >= width || py >= height) return;
        uint8_t& p = grey[static_cast<ptrdiff_t>(py) * pitch + px];
        // Taking the maximum keeps overlapping glyphs from summing past full coverage.
        p = static_cast<uint8_t>(std::max<int>(p, a));
    });
}

void canvas_create(Canvas& canvas, int width, int height) {
    // Each side is clamped to 0-16384; the pixels start as zeros, four bytes each.
    canvas.width = std::clamp(width, 0, 16384);
    canvas.height = std::clamp(height, 0, 16384);
    canvas.pixels.assign(static_cast<size_t>(canvas.width) * canvas.height * 4, 0);
}

void canvas_set_font_size(Canvas& canvas, int points) {
    canvas.font_height = font_height_for_points(points);
}

int canvas_font(const Canvas& canvas) {
    // Goes through the handle cache, so only the first call for a name, height and bold setting
    // loads a face.
    return open_font(canvas.font_name, canvas.font_height, canvas.font_bold);
}

PixelSurface canvas_surface(Canvas& canvas) {
    return {canvas.pixels.data(), canvas.width, canvas.height, canvas.width * 4};
}

// right and bottom are exclusive, and an inverted rectangle fills nothing. The fourth byte of each
// pixel is kept.
void canvas_fill_rect(Canvas& canvas, int left, int top, int right, int bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, canvas.width);
    bottom = std::min(bottom, canvas.height);
    const uint8_t b = canvas.brush_colour & 0xFF, g = canvas.brush_colour >> 8 & 0xFF,
                  r = canvas.brush_colour >> 16 & 0xFF;
    for (int y = top; y < bottom; ++y) {
        uint8_t* p = canvas.pixels.data() + (static_cast<size_t>(y) * canvas.width + left) * 4;
        for (int x = left; x < right; ++x, p += 4) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
}

void canvas_text_out(Canvas& canvas, int x, int y, std::string_view text) {
    int font = canvas_font(canvas);
    if (font < 0) return;
    int w = font_text_width(font, text);
    // The text's cell is filled with the brush first, so the text lands on an opaque background of
    // its own width and ascent-plus-descent height.
    canvas_fill_rect(canvas, x, y, x + w, y + font_ascent(font) + font_descent(font));
    font_text_out(font, text, canvas_surface(canvas), x, y, canvas.font_colour);
}

int canvas_glyph_outline(const Canvas& canvas, uint16_t code, GlyphOutline& out) {
    return font_glyph_outline(canvas_font(canvas), code, out);
}

int canvas_ascent(const Canvas& canvas) {
    return font_ascent(canvas_font(canvas));
}

struct FontCopy::State {
    FT_Library library = nullptr;
    iconv_t to_utf32 = reinterpret_cast<iconv_t>(-1);
    FontEntry font;
    bool open = false;
};

// Any failure leaves open false. A failed converter alone still opens, but then every character
// converts to 0 and draws nothing.
FontCopy::FontCopy(const FontSource& source) : state_(std::make_unique<State>()) {
    State& s = *state_;
    if (FT_Init_FreeType(&s.library) != 0) {
        s.library = nullptr;
        return;
    }
    s.to_utf32 = iconv_open("UTF-32LE", "CP932");
    s.open = load_face(s.library, source, s.font);
}

FontCopy::~FontCopy() {
    State& s = *state_;
    // The face is released before the library that created it.
    if (s.font.face) FT_Done_Face(s.font.face);
    if (s.library) FT_Done_FreeType(s.library);
    if (s.to_utf32 != reinterpret_cast<iconv_t>(-1)) iconv_close(s.to_utf32);
}

bool FontCopy::is_open() const {
    return state_->open;
}

int FontCopy::ascent() const {
    return state_->open ? state_->font.ascent : 0;
}

// Mirrors font_glyph_outline: an unopened copy empties `out` and returns -1.
int FontCopy::glyph_outline(uint16_t code, GlyphOutline& out) {
    State& s = *state_;
    if (!s.open) {
        out = GlyphOutline{};
        return -1;
    }
    return glyph_outline_of(s.font, s.to_utf32, code, out);
}

int FontCopy::text_out(std::string_view text, const PixelSurface& surface, int x, int y,
                       uint32_t rgb) {
    State& s = *state_;
    return s.open ? text_out_of(s.font, s.to_utf32, text, surface, x, y, rgb) : 0;
}

}  // namespace vesk
