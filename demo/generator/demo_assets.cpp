// Makes every picture, sound and movie of the demo game from code: nothing is copied from
// elsewhere. Run by `make demo-assets` (vesk-demo-assets DEMO_DIR); the results are committed
// beside the scripts so that a fresh checkout builds the game without running this.
//
// Layout numbers used here (window, buttons, slots, gallery boxes) must agree with
// demo/config.txt and the definition texts in demo/scripts; each block below names the
// fields it matches.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <jpeglib.h>
#include <png.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ogg_fixture.h"
#include "tools/wady_writer.h"

namespace {

namespace fs = std::filesystem;
// Root folder for every output file. main sets it from the command line before any drawing starts,
// and path_for joins it with a subfolder on each save, so it must be set before the first save
// call.
std::string out_dir;

// ---------------------------------------------------------------- pictures

struct Image {
    // Pixels are stored row by row, so pixel (x, y) sits at index y * w + x; the px vector always
    // holds exactly w * h entries.
    int w = 0, h = 0;
    std::vector<uint32_t> px;  // 0xAARRGGBB
    // The default fill of 0 is fully transparent black, so a new picture shows nothing until drawn
    // on. The size_t cast makes w * h a size_t product rather than an int one.
    Image(int w_, int h_, uint32_t fill = 0) : w(w_), h(h_), px(size_t(w_) * h_, fill) {}
    // Does not check bounds. Callers must pass 0 <= x < w and 0 <= y < h; blend and the rectangle
    // helpers clip before calling it.
    uint32_t& at(int x, int y) { return px[size_t(y) * w + x]; }
};

// Each argument must be within 0-255, or it spills into the neighbouring channel of the packed
// value.
uint32_t argb(int a, int r, int g, int b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}
// Fully opaque colour with alpha 255.
uint32_t rgb(int r, int g, int b) {
    return argb(255, r, g, b);
}

// Source-over blend of one pixel with an extra coverage 0-255.
void blend(Image& im, int x, int y, uint32_t c, int cover = 255) {
    // Pixels outside the picture are dropped without error, so any shape may be drawn partly off
    // the edge.
    if (x < 0 || y < 0 || x >= im.w || y >= im.h) return;
    // Effective source alpha is the colour's alpha scaled by coverage. For example, alpha 200 at
    // cover 128 gives 200 * 128 / 255 = 100.
    const int sa = int(c >> 24) * cover / 255;
    // A fully transparent source changes nothing, so the pixel is left as it was.
    if (sa == 0) return;
    uint32_t& d = im.at(x, y);
    const int da = int(d >> 24);
    // Output alpha of source over destination, in 0-255 integers. For example, sa 100 over da 255
    // gives 100 + 255 * 155 / 255 = 255, so an opaque destination stays opaque.
    const int oa = sa + da * (255 - sa) / 255;
    auto ch = [&](int shift) {
        const int s = int(c >> shift & 255), dd = int(d >> shift & 255);
        // Each channel is the alpha-weighted average of source and destination, divided back by
        // oa, so stored colours are never premultiplied. oa is 0 only when both pixels are
        // transparent.
        return oa == 0 ? 0 : (s * sa + dd * da * (255 - sa) / 255) / oa;
    };
    d = argb(oa, ch(16), ch(8), ch(0));
}

// Covers the half-open rectangle [x0, x1) by [y0, y1), clipped to the picture. It blends rather
// than overwrites, so a translucent colour lets the pixels below show through.
void fill_rect(Image& im, int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = std::max(0, y0); y < std::min(im.h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(im.w, x1); ++x)
            blend(im, x, y, c);
}

// Overwrites pixels (alpha included), for cutting transparent holes.
void set_rect(Image& im, int x0, int y0, int x1, int y1, uint32_t c) {
    // Clipped the same way as fill_rect, but the colour is written as it is. With c = 0 the area
    // becomes fully transparent, which blend can never do.
    for (int y = std::max(0, y0); y < std::min(im.h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(im.w, x1); ++x)
            im.at(x, y) = c;
}

// Rounded rectangle over [x0, x1) by [y0, y1) with corner radius r and antialiased corners. It is
// not clipped here; blend drops any outside pixels.
void round_rect(Image& im, int x0, int y0, int x1, int y1, int r, uint32_t c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // cx and cy clamp the pixel into the rectangle shrunk by r. In the straight bands the
            // distance becomes 0; in a corner it is the distance to that corner circle's centre.
            const int cx = x < x0 + r ? x0 + r : x >= x1 - r ? x1 - r - 1 : x;
            const int cy = y < y0 + r ? y0 + r : y >= y1 - r ? y1 - r - 1 : y;
            const double d = std::hypot(x - cx, y - cy);
            // Pixels more than half a pixel inside the radius are drawn solid. The one-pixel band
            // around r gets linear coverage, so a pixel exactly at distance r gets 127.
            if (d <= r - 0.5)
                blend(im, x, y, c);
            else if (d < r + 0.5)
                blend(im, x, y, c, int((r + 0.5 - d) * 255));
        }
}

// A plate with a light border: the look of every button and panel.
void plate(Image& im, int x0, int y0, int x1, int y1, uint32_t face, uint32_t edge) {
    // The edge colour fills the whole shape first, and the face is then blended over it, inset by
    // 2 with radius 6. This leaves a 2-pixel border, and a translucent face shows the edge colour
    // mixed in underneath.
    round_rect(im, x0, y0, x1, y1, 8, edge);
    round_rect(im, x0 + 2, y0 + 2, x1 - 2, y1 - 2, 6, face);
}

// Antialiased filled ellipse centred at (cx, cy). It scans the bounding box plus one pixel on
// every side, and rx and ry must be positive because they divide.
void ellipse(Image& im, double cx, double cy, double rx, double ry, uint32_t c) {
    for (int y = int(cy - ry - 1); y <= int(cy + ry + 1); ++y)
        for (int x = int(cx - rx - 1); x <= int(cx + rx + 1); ++x) {
            // d is the normalised radius: it is 1 exactly on the ellipse boundary.
            const double d = std::hypot((x - cx) / rx, (y - cy) / ry);
            // This approximates the pixel distance inside the boundary. For example, with rx = ry
            // = 10 and d = 0.9 the edge is 1 (drawn solid); at d = 1 the edge is 0, giving
            // coverage 127.
            const double edge = (1 - d) * std::min(rx, ry);
            if (edge > 0.5)
                blend(im, x, y, c);
            else if (edge > -0.5)
                blend(im, x, y, c, int((edge + 0.5) * 255));
        }
}

// Paints rows y0 to y1-1 across the full width, interpolating all four channels from top to
// bottom. With y0 = 0 and y1 = 400, row 0 gets exactly the top colour and row 399 exactly the
// bottom. A band one row high gets the top colour. Rows are blended, so a translucent gradient
// keeps what lies below.
void vertical_gradient(Image& im, int y0, int y1, uint32_t top, uint32_t bottom) {
    for (int y = std::max(0, y0); y < std::min(im.h, y1); ++y) {
        // t runs from 0 at row y0 to 1 at row y1-1. The check on the band height avoids dividing
        // by zero for a one-row band.
        const double t = y1 - y0 <= 1 ? 0 : double(y - y0) / (y1 - y0 - 1);
        auto mix = [&](int shift) {
            return int((top >> shift & 255) * (1 - t) + (bottom >> shift & 255) * t);
        };
        const uint32_t c = argb(mix(24), mix(16), mix(8), mix(0));
        for (int x = 0; x < im.w; ++x)
            blend(im, x, y, c);
    }
}

// Deterministic pseudo-random numbers, so every run draws the same pictures.
uint32_t rng_state = 20261212;
// Linear congruential step on a 32-bit unsigned value that wraps modulo 2^32. It yields 15 bits
// (0-32767) reduced modulo n, so n must be positive. Because rng_state is shared, every random
// detail depends on all earlier draws, and changing the calls made before a picture changes that
// picture unless the state is reset first.
int rnd(int n) {
    rng_state = rng_state * 1103515245 + 12345;
    return int(rng_state >> 16 & 0x7FFF) % n;
}

// Places count stars at random x and at random y in [0, y1), each bluish white with brightness
// 150-254. Every seventh star (i = 0, 7, 14 and so on) also gets a small glow disc. Each star
// takes three random draws.
void stars(Image& im, int count, int y1) {
    for (int i = 0; i < count; ++i) {
        const int x = rnd(im.w), y = rnd(y1), b = 150 + rnd(105);
        blend(im, x, y, rgb(b, b, 255));
        if (i % 7 == 0) ellipse(im, x, y, 1.6, 1.6, argb(200, 255, 255, 230));
    }
}

// ---------------------------------------------------------------- text

FT_Library ft_library;
FT_Face ft_face;

// Asks fontconfig for the best match to a Japanese Gothic pattern and opens that file with
// FreeType into ft_face. Every text call depends on ft_face, so this must run before any drawing
// that writes text. It exits with status 1 if no match or file is found.
void init_font() {
    FcInit();
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic:lang=ja"));
    // Config and default substitutions fill in the missing properties, so that FcFontMatch can
    // score the installed fonts against the pattern.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcChar8* file = nullptr;
    // FcFontMatch can return a fallback font that does not fit the pattern. Only a missing match
    // or a match without a file path ends the program.
    if (match == nullptr || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
        std::fprintf(stderr, "no Japanese font found (install fonts-ipafont-gothic)\n");
        std::exit(1);
    }
    if (FT_Init_FreeType(&ft_library) != 0 ||
        FT_New_Face(ft_library, reinterpret_cast<const char*>(file), 0, &ft_face) != 0) {
        std::fprintf(stderr, "cannot open %s\n", file);
        std::exit(1);
    }
    // file points into match, so match is destroyed only after FT_New_Face has read the path.
    FcPatternDestroy(match);
    FcPatternDestroy(pat);
}

// Decodes UTF-8 by its lead byte: below 0x80 is one byte, below 0xE0 two, below 0xF0 three,
// otherwise four. For example, E6 98 9F gives 6, then 6 << 6 | 0x18 = 0x198, then 0x198 << 6 |
// 0x1F = 0x661F. A sequence cut off at the string's end keeps the bits read so far.
std::vector<uint32_t> code_points(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto c = uint8_t(s[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t v = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n && i + k < s.size(); ++k)
            v = v << 6 | (uint8_t(s[i + k]) & 0x3F);
        out.push_back(v);
        i += n;
    }
    return out;
}

// Sums the horizontal advances at the given pixel size. Advances are 26.6 fixed point, so >> 6
// gives whole pixels. Glyphs that fail to load add nothing. It leaves the face set to this size.
int text_width(const std::string& s, int size) {
    FT_Set_Pixel_Sizes(ft_face, 0, size);
    int w = 0;
    for (uint32_t cp : code_points(s))
        if (FT_Load_Char(ft_face, cp, FT_LOAD_DEFAULT) == 0)
            w += int(ft_face->glyph->advance.x >> 6);
    return w;
}

// Draws UTF-8 text with its top-left at x, y; an outline of `edge` when its alpha is not 0.
void text(Image& im, int x, int y, const std::string& s, int size, uint32_t c, uint32_t edge = 0) {
    // The size is set on the shared face, so text_width and text must not be interleaved with
    // different sizes between a measurement and its draw.
    FT_Set_Pixel_Sizes(ft_face, 0, size);
    // The baseline is placed 7/8 of the pixel size below y, which stands in for the font's ascent,
    // so y is roughly the top of the tallest glyphs.
    const int baseline = y + size * 7 / 8;
    // Pass 0 (the outline) runs only when edge has a non-zero alpha; pass 1 draws the fill. The
    // outline therefore always lies under the text.
    for (int pass = edge >> 24 ? 0 : 1; pass < 2; ++pass) {
        int pen = x;
        for (uint32_t cp : code_points(s)) {
            if (FT_Load_Char(ft_face, cp, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot g = ft_face->glyph;
            for (unsigned r = 0; r < g->bitmap.rows; ++r)
                for (unsigned col = 0; col < g->bitmap.width; ++col) {
                    // Rows are pitch bytes apart in the rendered bitmap, and each byte is 8-bit
                    // coverage. A zero byte is skipped, so blank parts of the glyph box cost
                    // nothing.
                    const int cover = g->bitmap.buffer[r * g->bitmap.pitch + col];
                    if (cover == 0) continue;
                    const int px = pen + g->bitmap_left + int(col),
                              py = baseline - g->bitmap_top + int(r);
                    if (pass == 0) {
                        // Each covered glyph pixel is stamped over a 5 by 5 square at the edge
                        // colour and coverage. This widens the outline 2 pixels on every side.
                        // Overlapping stamps blend repeatedly, so the outline ends up denser than
                        // its own alpha.
                        for (int dy = -2; dy <= 2; ++dy)
                            for (int dx = -2; dx <= 2; ++dx)
                                blend(im, px + dx, py + dy, edge, cover);
                    } else {
                        blend(im, px, py, c, cover);
                    }
                }
            // The pen advances by each glyph's own advance, with no kerning. A glyph that fails to
            // load is skipped without moving the pen.
            pen += int(g->advance.x >> 6);
        }
    }
}

void centred_text(Image& im, int x0, int y0, int x1, int y1, const std::string& s, int size,
                  uint32_t c, uint32_t edge = 0) {
    // Centres horizontally by the measured width and vertically by the pixel size. For example,
    // box 0-72 by 0-24 with a measured width of 56 at size 14 gives x = (72 - 56) / 2 = 8 and y =
    // (24 - 14) / 2 = 5.
    text(im, (x0 + x1 - text_width(s, size)) / 2, (y0 + y1 - size) / 2, s, size, c, edge);
}

// ---------------------------------------------------------------- writers

void check(bool ok, const std::string& what) {
    // Any failed write ends the program with status 1, naming the path or stage. A partly written
    // file stays on disk.
    if (!ok) {
        std::fprintf(stderr, "cannot write %s\n", what.c_str());
        std::exit(1);
    }
}

// Creates out_dir/folder on every call (doing nothing if it exists) and returns the full file
// path. std::filesystem throws instead of returning if the folder cannot be made.
std::string path_for(const std::string& folder, const std::string& name) {
    fs::create_directories(out_dir + "/" + folder);
    return out_dir + "/" + folder + "/" + name;
}

// Writes pictures/name.png as 8-bit RGBA. Each 0xAARRGGBB pixel is reordered to R, G, B, A bytes,
// one row buffer at a time.
void save_png(const std::string& name, const Image& im) {
    const std::string path = path_for("pictures", name + ".png");
    FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr, path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to this point, and check then ends the program, so any
    // later libpng failure exits with the path.
    if (setjmp(png_jmpbuf(png))) check(false, path);
    png_init_io(png, f);
    // Maximum zlib compression, trading encoding time for smaller files.
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, im.w, im.h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(im.w) * 4);
    for (int y = 0; y < im.h; ++y) {
        for (int x = 0; x < im.w; ++x) {
            const uint32_t c = im.px[size_t(y) * im.w + x];
            row[4 * x] = c >> 16 & 255;
            row[4 * x + 1] = c >> 8 & 255;
            row[4 * x + 2] = c & 255;
            row[4 * x + 3] = c >> 24;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Writes jpeg/name.jpg at a quality of 0-100 (default 82). JPEG carries no alpha: the alpha byte
// is dropped, and each pixel keeps the colour blend stored for it, shown as if opaque.
void save_jpeg(const std::string& name, const Image& im, int quality = 82) {
    const std::string path = path_for("jpeg", name + ".jpg");
    FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr, path);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = im.w;
    cinfo.image_height = im.h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(im.w) * 3);
    // next_scanline rises by one with each jpeg_write_scanlines call, so it also serves as the
    // source row index.
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < im.w; ++x) {
            const uint32_t c = im.px[size_t(cinfo.next_scanline) * im.w + x];
            row[3 * x] = c >> 16 & 255;
            row[3 * x + 1] = c >> 8 & 255;
            row[3 * x + 2] = c & 255;
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

// Writes raw bytes to folder/name. A failed open or a short fwrite ends the program through check.
void save_bytes(const std::string& folder, const std::string& name,
                const std::vector<uint8_t>& bytes) {
    const std::string path = path_for(folder, name);
    FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(), path);
    std::fclose(f);
}

// ---------------------------------------------------------------- scenery

constexpr int W = 1280, H = 720;

// Fills the sky gradient above the horizon and the sea gradient below it, then adds faint wave
// glints. Each glint row lights the pixels where the sine exceeds 0.6, under a third of them.
void sea_scene(Image& im, int horizon, uint32_t sky_top, uint32_t sky_low, uint32_t sea_top,
               uint32_t sea_low) {
    vertical_gradient(im, 0, horizon, sky_top, sky_low);
    vertical_gradient(im, horizon, im.h, sea_top, sea_low);
    // The gap between glint rows grows with depth. With horizon 400 the rows start at 406 with a
    // gap of 9, and by y = 520 the gap is 19.
    for (int y = horizon + 6; y < im.h; y += 9 + (y - horizon) / 12)
        for (int x = 0; x < im.w; ++x)
            if (std::sin(x * 0.02 + y * 0.7) > 0.6) blend(im, x, y, argb(70, 255, 255, 255));
}

void clouds(Image& im, int count, int y0, int y1, uint32_t c) {
    for (int i = 0; i < count; ++i) {
        // Each cloud is five overlapping ellipses spaced about 40 px around a centre at random
        // height in [y0, y1). std::max keeps rnd from receiving 0 when y1 <= y0. Each cloud uses
        // 22 random draws.
        const int cx = rnd(im.w), cy = y0 + rnd(std::max(1, y1 - y0));
        for (int k = 0; k < 5; ++k)
            ellipse(im, cx + (k - 2) * 40 + rnd(20), cy + rnd(16), 60 + rnd(30), 22 + rnd(10), c);
    }
}

// Draws the tower upward from base over height rows, widening from half-width 28 at the top to 62
// at the foot. It has six stripes, red on the odd ones, and height must be at least 6 or the
// stripe division divides by zero. The lantern box and roof sit above top. When lit, the glass is
// yellow and a beam is added.
void lighthouse(Image& im, int cx, int base, int height, bool lit) {
    const int top = base - height;
    for (int y = top; y < base; ++y) {
        const double t = double(y - top) / height;
        const int half = int(28 + 34 * t);
        const bool red = (y - top) / (height / 6) % 2 == 1;
        for (int x = cx - half; x < cx + half; ++x)
            blend(im, x, y, red ? rgb(200, 60, 60) : rgb(240, 240, 235));
    }
    fill_rect(im, cx - 40, top - 50, cx + 40, top, rgb(60, 60, 70));
    fill_rect(im, cx - 30, top - 44, cx + 30, top - 6,
              lit ? rgb(255, 240, 160) : rgb(150, 190, 210));
    ellipse(im, cx, top - 56, 44, 14, rgb(60, 60, 70));
    // The beam is 260 vertical strokes, 3 px apart, going right from the lantern. Half-height
    // grows by one every 6 strokes, and alpha falls from 60 to 9 (60 - 259 / 5), so it widens and
    // fades.
    if (lit)
        for (int i = 0; i < 260; ++i)
            for (int s = -i / 6; s <= i / 6; ++s)
                blend(im, cx + 40 + i * 3, top - 26 + s, argb(60 - i / 5, 255, 250, 200));
}

// Packs houses from left to right, each 90-169 wide and 90-209 tall, until one passes the right
// edge. A 6 px gap is left between them.
void houses(Image& im, int ground, uint32_t wall, uint32_t window) {
    for (int x = 0; x < im.w;) {
        const int w = 90 + rnd(80), h = 90 + rnd(120);
        fill_rect(im, x, ground - h, x + w - 6, ground, wall);
        // Twenty strips rising 2 px each make a lean-to roof. Strip k = 19 reaches 38 px above the
        // slot's top, which is 28 px above the wall top.
        for (int k = 0; k < 20; ++k) {
            const int px = x + 6 + (w - 12) * k / 20;
            fill_rect(im, px, ground - h - k * 2 + 10, px + (w - 12) / 20 + 1, ground - h + 10,
                      wall);
        }
        // Windows are 14 by 18 on a 28 by 36 grid, each drawn with probability 2 in 3, so every
        // window costs one random draw.
        for (int wy = ground - h + 30; wy < ground - 20; wy += 36)
            for (int wx = x + 14; wx < x + w - 26; wx += 28)
                if (rnd(3) != 0) fill_rect(im, wx, wy, wx + 14, wy + 18, window);
        x += w;
    }
}

// A gallery thumbnail: the item box of the CG view is 240 x 135.
Image thumbnail(Image& im) {
    // Nearest-neighbour 240 by 135 sample with alpha forced opaque. Rows are stepped by the fixed
    // H, so the whole picture is covered only when im.h equals H; the tall tower picture uses its
    // own sampler below.
    Image t(240, 135);
    for (int y = 0; y < 135; ++y)
        for (int x = 0; x < 240; ++x)
            t.at(x, y) = im.at(x * im.w / 240, y * H / 135) | 0xFF000000;
    return t;
}

// Each block draws and saves one or more pictures. They all share rng_state, so adding or removing
// random draws in an earlier block changes later random details, until a block resets the seed.
void backgrounds() {
    {  // The cape in the morning: sea, sky and a lighthouse far off.
        Image im(W, H);
        sea_scene(im, 400, rgb(90, 160, 230), rgb(200, 230, 250), rgb(40, 120, 190),
                  rgb(20, 70, 130));
        clouds(im, 6, 60, 280, argb(200, 255, 255, 255));
        lighthouse(im, 1060, 420, 170, false);
        // A sand strip across the bottom 80 rows.
        fill_rect(im, 0, 640, W, H, rgb(230, 210, 160));
        save_jpeg("BG_SEA", im);
        // The thumbnail is sampled from the finished picture after the JPEG has been written from
        // it.
        save_png("CGT_SEA", thumbnail(im));
    }
    {  // The harbour town at dusk.
        Image im(W, H);
        vertical_gradient(im, 0, 600, rgb(250, 150, 80), rgb(255, 220, 160));
        ellipse(im, 900, 420, 70, 70, argb(255, 255, 200, 120));
        houses(im, 600, rgb(110, 80, 90), rgb(255, 220, 120));
        vertical_gradient(im, 600, H, rgb(90, 80, 90), rgb(60, 50, 60));
        save_jpeg("BG_TOWN", im);
    }
    {  // The night sea under stars.
        Image im(W, H);
        sea_scene(im, 450, rgb(5, 10, 40), rgb(30, 50, 110), rgb(15, 30, 70), rgb(5, 10, 30));
        stars(im, 400, 440);
        ellipse(im, 260, 140, 46, 46, rgb(250, 245, 210));
        lighthouse(im, 980, 470, 230, true);
        save_jpeg("BG_NIGHT", im);
    }
    {  // The title: the lighthouse at night with the game's name.
        Image im(W, H);
        sea_scene(im, 520, rgb(10, 15, 50), rgb(50, 60, 120), rgb(20, 40, 80), rgb(5, 15, 35));
        stars(im, 300, 500);
        lighthouse(im, 300, 560, 300, true);
        // Translucent dark outline under the title text, so it reads over the stars.
        text(im, 640, 120, "星灯りの岬", 96, rgb(255, 250, 220), argb(160, 20, 30, 80));
        text(im, 700, 240, "vesk demo", 36, rgb(200, 210, 255));
        save_jpeg("TITLE_BG", im);
    }
    {  // The lighthouse from its foot: taller than the screen, for the scroll.
        // 1440 rows, twice the screen height, so the whole tower fits for scrolling.
        Image im(W, 1440);
        vertical_gradient(im, 0, 1200, rgb(60, 120, 210), rgb(220, 235, 250));
        clouds(im, 10, 40, 900, argb(190, 255, 255, 255));
        lighthouse(im, 640, 1300, 1000, false);
        vertical_gradient(im, 1200, 1440, rgb(40, 110, 170), rgb(20, 60, 110));
        for (int i = 0; i < 30; ++i)
            ellipse(im, rnd(W), 1300 + rnd(140), 60 + rnd(80), 30 + rnd(20), rgb(80 + i, 75, 70));
        save_jpeg("CG_TOWER", im);
        // Its gallery thumbnail (the item box of the CG view is 240 x 135).
        Image t(240, 135);
        // Samples the centre 640 columns (x 320-959) over the full 1440 rows, squeezing the
        // picture vertically. For example, x = 239 maps to 320 + 239 * 640 / 240 = 957; std::min
        // keeps the column within W - 1.
        for (int y = 0; y < 135; ++y)
            for (int x = 0; x < 240; ++x)
                t.at(x, y) =
                    im.at(std::min(W - 1, 320 + x * 640 / 240), y * 1440 / 135) | 0xFF000000;
        save_png("CGT_TOWER", t);
    }
    {  // Sunset on the cape, two variants (with and without the two figures).
        for (int v = 0; v < 2; ++v) {
            Image im(W, H);
            // Neither variant draws random numbers. The reset instead fixes the state that the
            // later blocks start from, such as the staff-roll stars, whatever was drawn before.
            rng_state = 77;
            sea_scene(im, 430, rgb(250, 120, 60), rgb(255, 200, 120), rgb(200, 100, 70),
                      rgb(80, 40, 60));
            ellipse(im, 640, 430, 90, 90, argb(255, 255, 180, 90));
            fill_rect(im, 0, 600, W, H, rgb(60, 40, 40));
            // The second variant adds two dark figures at x 540 and 710, each a head ellipse over
            // a rounded body.
            if (v == 1) {
                for (int k = 0; k < 2; ++k) {
                    const int x = 540 + k * 170;
                    ellipse(im, x, 470, 26, 30, rgb(40, 25, 30));
                    round_rect(im, x - 40, 495, x + 40, 620, 20, rgb(40, 25, 30));
                }
            }
            save_jpeg(v == 0 ? "CG_SUNSET1" : "CG_SUNSET2", im);
            if (v == 0) save_png("CGT_SUNSET", thumbnail(im));
        }
    }
    {  // Akari's room, as a packed picture.
        // Saved as PNG in the pictures folder, unlike the other full-screen backgrounds, which go
        // to jpeg.
        Image im(W, H, rgb(235, 220, 190));
        fill_rect(im, 0, 520, W, H, rgb(170, 120, 80));
        fill_rect(im, 420, 100, 860, 400, rgb(120, 90, 70));
        fill_rect(im, 436, 116, 844, 384, rgb(120, 180, 240));
        fill_rect(im, 636, 116, 644, 384, rgb(120, 90, 70));
        fill_rect(im, 100, 300, 300, 560, rgb(150, 100, 70));
        fill_rect(im, 980, 380, 1240, 540, rgb(200, 90, 90));
        save_png("BG_ROOM", im);
    }
    {  // A boat that the '#' background definition puts on the morning sea.
        Image im(240, 120);
        // The hull narrows by one pixel on each side every two rows, from 200 px wide at row 60 to
        // 182 at row 99. The rest of the picture stays transparent.
        for (int y = 60; y < 100; ++y)
            fill_rect(im, 20 + (y - 60) / 2, y, 220 - (y - 60) / 2, y + 1, rgb(160, 70, 50));
        fill_rect(im, 118, 4, 124, 60, rgb(90, 60, 40));
        // The sail triangle widens 1.5 px per row, to the right of the mast.
        for (int y = 8; y < 56; ++y)
            fill_rect(im, 126, y, 126 + (y - 8) * 3 / 2, y + 1, rgb(250, 250, 240));
        save_png("PT_BOAT", im);
    }
    {  // Staff-roll pictures.
        Image a(W, H);
        sea_scene(a, 360, rgb(20, 30, 80), rgb(120, 80, 140), rgb(40, 40, 90), rgb(10, 10, 40));
        stars(a, 200, 340);
        save_jpeg("ROLL1", a);
        Image b(W, H);
        sea_scene(b, 360, rgb(255, 200, 150), rgb(255, 240, 210), rgb(90, 150, 200),
                  rgb(30, 80, 140));
        lighthouse(b, 900, 380, 160, false);
        save_jpeg("ROLL2", b);
    }
}

// Rule masks: grey pictures whose dark parts open first.
void masks() {
    // The angle around the screen centre is mapped to 0-1, and the distance is scaled by 740,
    // about half the diagonal (734). The grey level is the fractional part of angle + 0.6 *
    // distance, which forms a spiral whose dark arms open first.
    Image swirl(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double a = std::atan2(y - H / 2.0, x - W / 2.0) / (2 * M_PI) + 0.5;
            const double r = std::hypot(x - W / 2.0, y - H / 2.0) / 740.0;
            const int g = int(std::fmod(a + r * 0.6, 1.0) * 255);
            swirl.at(x, y) = rgb(g, g, g);
        }
    save_png("MASK_SWIRL", swirl);
    Image blinds(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // A sawtooth every 80 px rising to 188 (79 * 255 / 80 = 251, then * 3 / 4), plus a
            // ramp of 0-63 across the width. Each strip opens from its left edge, and strips on
            // the right open later.
            const int g = (x % 80) * 255 / 80 * 3 / 4 + x * 64 / W;
            blinds.at(x, y) = rgb(g, g, g);
        }
    save_png("MASK_BLINDS", blinds);
}

// Scene objects, the overlay and the movie-free title parts.
void objects() {
    Image star(64, 64);
    for (int k = 0; k < 10; ++k) {
        // Ten dots at 36 degree steps from straight up, alternating radius 30 and 12, trace a
        // five-pointed star around the centre disc.
        const double a = k * M_PI / 5, r = k % 2 ? 12 : 30;
        ellipse(star, 32 + r * std::sin(a), 32 - r * std::cos(a), 6, 6, rgb(255, 230, 120));
    }
    ellipse(star, 32, 32, 14, 14, rgb(255, 240, 150));
    save_png("OBJ_STAR", star);
    Image gull(80, 40);
    for (int x = 0; x < 80; ++x) {
        // y = 20 at the middle and at both ends, and 6 at the quarter points, giving two raised
        // wings.
        const double y = 20 - 14 * std::sin(std::abs(x - 40) / 40.0 * M_PI);
        ellipse(gull, x, y, 2.5, 2.5, rgb(250, 250, 250));
    }
    save_png("OBJ_GULL", gull);
    Image rain(W, H);
    // 600 streaks at random positions. Each is 18 px long and slants one pixel right every three
    // rows.
    for (int i = 0; i < 600; ++i) {
        const int x = rnd(W), y = rnd(H);
        for (int k = 0; k < 18; ++k)
            blend(rain, x + k / 3, y + k, argb(110, 200, 210, 255));
    }
    save_png("OVR_RAIN", rain);
}

// ---------------------------------------------------------------- characters

struct Character {
    // prefix begins every file name of the character, and outfit and accent are indexed by outfit
    // number 0 or 1.
    std::string prefix;
    uint32_t hair, skin, outfit[2], accent[2];
    bool long_hair;
};

const Character kAkari = {"AK",
                          rgb(60, 40, 40),
                          rgb(250, 225, 205),
                          {rgb(40, 50, 100), rgb(230, 120, 140)},
                          {rgb(200, 40, 50), rgb(255, 255, 255)},
                          true};
const Character kRitsu = {"RI",
                          rgb(40, 50, 70),
                          rgb(240, 215, 190),
                          {rgb(40, 50, 100), rgb(90, 140, 90)},
                          {rgb(30, 30, 40), rgb(230, 220, 180)},
                          false};

// Declared ahead because body draws a face before face_part is defined.
Image face_part(char kind);

// Bodies are 400 x 640 with the head centred at (200, 130); the face part (160 x 100) goes
// at (120, 110) on the body.
void body(const Character& c, int outfit) {
    Image im(400, 640);
    // Long hair is drawn first, so the body and face cover it and it shows only around and below
    // the head.
    if (c.long_hair) round_rect(im, 110, 60, 290, 330, 60, c.hair);
    round_rect(im, 90, 250, 310, 640, 60, c.outfit[outfit]);
    // A V-shaped collar: full width 2 * 110 / 3 at row 250, narrowing to nothing at row 360.
    for (int y = 250; y < 360; ++y)
        fill_rect(im, 200 - (360 - y) / 3, y, 200 + (360 - y) / 3, y + 1, c.accent[outfit]);
    fill_rect(im, 180, 210, 220, 260, c.skin);
    ellipse(im, 200, 140, 80, 92, c.skin);
    ellipse(im, 200, 92, 88, 52, c.hair);
    if (!c.long_hair) {
        fill_rect(im, 114, 90, 136, 170, c.hair);
        fill_rect(im, 264, 90, 286, 170, c.hair);
    }
    // For example, outfit 0 of prefix AK saves AK_B01.
    save_png(c.prefix + "_B0" + std::to_string(outfit + 1), im);
    // The CHAR layout shows single pictures: the casual body with its smiling face drawn in.
    if (outfit == 1) {
        const Image face = face_part('A');
        for (int y = 0; y < face.h; ++y)
            for (int x = 0; x < face.w; ++x)
                blend(im, 120 + x, 110 + y, face.px[size_t(y) * face.w + x]);
        save_png(c.prefix + "_CH", im);
    }
}

// Expressions: A smiling, B plain, C cross.
Image face_part(char kind) {
    // The background is transparent. The eyes sit at x 48 and 112, y 42, mirrored per side.
    Image im(160, 100);
    const uint32_t ink = rgb(40, 30, 30);
    for (int side = 0; side < 2; ++side) {
        const int ex = side == 0 ? 48 : 112;
        if (kind == 'A') {
            for (int x = -12; x <= 12; ++x)
                ellipse(im, ex + x, 42 - std::sqrt(144 - x * x) * 0.5, 1.8, 1.8, ink);
        } else {
            ellipse(im, ex, 42, 9, 12, ink);
            ellipse(im, ex + 3, 38, 3, 3, rgb(255, 255, 255));
        }
        // Cross brows slope opposite ways on the two sides at 0.35 px per pixel, lowest toward the
        // middle.
        if (kind == 'C')
            for (int x = -14; x <= 14; ++x)
                ellipse(im, ex + x, 22 + (side == 0 ? x : -x) * 0.35, 1.8, 1.8, ink);
    }
    ellipse(im, 40, 62, 12, 6, argb(90, 255, 120, 120));
    ellipse(im, 120, 62, 12, 6, argb(90, 255, 120, 120));
    for (int x = -14; x <= 14; ++x) {
        // For A, the mouth dips to 75.6 in the middle with ends at 70 (a smile). B is flat at 74.
        // C rises to 73.8 in the middle with ends at 78.
        const double y = kind == 'A'   ? 70 + std::sqrt(196 - x * x) * 0.4
                         : kind == 'B' ? 74.0
                                       : 78 - std::sqrt(196 - x * x) * 0.3;
        ellipse(im, 80 + x, y, 1.6, 1.6, rgb(150, 60, 60));
    }
    return im;
}

void characters() {
    // Each character gets two bodies (the casual one also saved as _CH), three face parts F A to
    // C, and two window faces.
    for (const Character* c : {&kAkari, &kRitsu}) {
        body(*c, 0);
        body(*c, 1);
        for (char k : {'A', 'B', 'C'})
            save_png(c->prefix + "_F" + k, face_part(k));
        // Message-window faces: the head of the body with one expression, 160 x 160.
        for (char k : {'A', 'B'}) {
            Image f(160, 160);
            // Translucent white rounded backing for the window face.
            round_rect(f, 0, 0, 160, 160, 16, argb(160, 255, 255, 255));
            if (c->long_hair) round_rect(f, 20, 20, 140, 160, 40, c->hair);
            ellipse(f, 80, 92, 56, 64, c->skin);
            ellipse(f, 80, 56, 62, 36, c->hair);
            Image part = face_part(k);
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 160; ++x) {
                    // The face part is shrunk to 7/10 about x = 80 and moved down to start at y =
                    // 70. x 0-159 lands on 24-135 and y 0-99 on 70-139. Several source pixels can
                    // hit one target and blend twice.
                    const int tx = 80 + (x - 80) * 7 / 10, ty = 70 + y * 7 / 10;
                    const uint32_t p = part.at(x, y);
                    // Only the drawn pixels of the part are copied; its transparent background
                    // leaves the head untouched.
                    if (p >> 24) blend(f, tx, ty, p);
                }
            save_png("FACE_" + c->prefix + "_" + k, f);
        }
    }
}

// ---------------------------------------------------------------- message window

const uint32_t kPanel = argb(215, 20, 30, 60);
const uint32_t kEdge = argb(255, 150, 180, 230);
const uint32_t kLit = argb(255, 90, 130, 210);
const uint32_t kHover = argb(255, 60, 90, 160);
const uint32_t kWhite = rgb(255, 255, 255);
const uint32_t kShadow = argb(200, 0, 0, 30);

// A button of three looks: normal, hovered, pressed or selected.
void button_set(const std::string& name, int w, int h, const std::string& label, int size,
                const char* suffixes = "ABC") {
    // The three looks are normal (translucent), hover and lit, in suffix order. The loop stops at
    // the suffix string's end, so a shorter string gives fewer pictures.
    const uint32_t faces[3] = {argb(200, 30, 40, 80), kHover, kLit};
    for (int k = 0; k < 3 && suffixes[k]; ++k) {
        Image im(w, h);
        plate(im, 0, 0, w, h, faces[k], kEdge);
        centred_text(im, 0, 0, w, h, label, size, kWhite);
        save_png(name + suffixes[k], im);
    }
}

// Window 1160 x 200 at (60, 500) (config window0_*); quick buttons 72 x 24 along its bottom.
void message_window() {
    Image tw(1160, 200);
    // A translucent light ring with the panel inset 3 px inside it.
    round_rect(tw, 0, 0, 1160, 200, 18, argb(230, 150, 180, 230));
    round_rect(tw, 3, 3, 1157, 197, 16, kPanel);
    save_png("sys_tw", tw);
    Image alt(1000, 170);
    round_rect(alt, 0, 0, 1000, 170, 30, argb(220, 250, 240, 220));
    round_rect(alt, 4, 4, 996, 166, 26, argb(210, 60, 40, 30));
    save_png("sys_tw_alt", alt);
    Image np(240, 48);
    plate(np, 0, 0, 240, 48, argb(235, 40, 60, 120), kEdge);
    save_png("sys_np", np);
    Image parts(48, 48);
    round_rect(parts, 0, 0, 48, 48, 12, kEdge);
    round_rect(parts, 2, 2, 46, 46, 10, kPanel);
    save_png("win_parts", parts);
    // Click-wait mark: 8 frames of 32 x 32 side by side (click_mark_cells).
    Image mark(256, 32);
    // Eight frames 32 px apart. bob is 6 * sin(f * 45 degrees), and half of it shifts the star, so
    // it moves up to 3 px (frame 2 sits 3 px lower).
    for (int f = 0; f < 8; ++f) {
        const double bob = 6 * std::sin(f * M_PI / 4);
        for (int k = 0; k < 10; ++k) {
            const double a = k * M_PI / 5, r = k % 2 ? 5 : 12;
            ellipse(mark, f * 32 + 16 + r * std::sin(a), 16 + bob / 2 - r * std::cos(a), 3, 3,
                    rgb(255, 230, 120));
        }
    }
    save_png("sys_clickw", mark);
    // Choice plates (560 x 52; choice_text_y puts the text inside).
    for (int k = 0; k < 2; ++k) {
        Image sel(560, 52);
        // sys_sel is the normal plate and sys_sel2 the lit one.
        plate(sel, 0, 0, 560, 52, k ? kLit : argb(220, 30, 40, 80), kEdge);
        save_png(k ? "sys_sel2" : "sys_sel", sel);
    }
    // Quick buttons by their action number.
    const struct {
        int n;
        const char* label;
    } quick[] = {{1, "スキップ"}, {2, "窓消"},    {3, "ログ"},   {4, "オート"},
                 {5, "Qセーブ"},  {6, "Qロード"}, {7, "セーブ"}, {8, "ロード"},
                 {9, "設定"},     {10, "声"},     {11, "用語"},  {13, "終了"}};
    for (const auto& q : quick) {
        char name[16];
        // Zero-padded, so action 1 gives SYS_QB01. The buffer of 16 holds the 8 characters and the
        // terminator.
        std::snprintf(name, sizeof name, "SYS_QB%02d", q.n);
        // Every quick button gets the three looks A, B and C, at 72 by 24 with 14 px text.
        button_set(name, 72, 24, q.label, 14);
    }
}

// ---------------------------------------------------------------- system screens

// One clickable control of a drawn screen: its rectangle and label.
struct Control {
    // A half-open rectangle in screen pixels; a slider draws as a bar with no label.
    int l, t, r, b;
    std::string label;
    bool slider = false;
};

// A drawn screen's base, lit and hover pictures from one list of controls.
void screen_set(const std::string& base, const std::string& lit, const std::string& hover,
                const std::string& title, const std::vector<std::pair<int, std::string>>& labels,
                const std::vector<Control>& controls, uint32_t backdrop = argb(235, 15, 25, 50)) {
    // k = 0 is the base, 1 lit and 2 hover. Every control in one picture gets the same look, so
    // each picture holds one state of all controls at their rectangles.
    for (int k = 0; k < 3; ++k) {
        Image im(W, H, backdrop);
        text(im, 60, 24, title, 36, kWhite, kShadow);
        for (const auto& [y, s] : labels) {
            // A label may start with an "x|" prefix that sets its x, else it goes at x 80. For
            // example, "700|文字の書体" draws at x 700. A prefix that is not a number makes std::stoi
            // throw.
            const size_t comma = s.find('|');
            const int x = comma == std::string::npos ? 80 : std::stoi(s.substr(0, comma));
            text(im, x, y + 4, s.substr(comma == std::string::npos ? 0 : comma + 1), 22,
                 rgb(220, 230, 255));
        }
        for (const Control& c : controls) {
            if (c.slider) {
                const uint32_t bar = k == 0 ? argb(255, 50, 60, 100) : k == 1 ? kLit : kHover;
                // The bar is inset 10 px top and bottom. A control at rows 100-132 becomes a bar
                // at 110-122, 12 px high with radius 6.
                round_rect(im, c.l, c.t + 10, c.r, c.b - 10, 6, bar);
                continue;
            }
            plate(im, c.l, c.t, c.r, c.b,
                  k == 0   ? argb(230, 35, 45, 85)
                  : k == 1 ? kLit
                           : kHover,
                  kEdge);
            centred_text(im, c.l, c.t, c.r, c.b, c.label, 20, kWhite);
        }
        save_png(k == 0 ? base : k == 1 ? lit : hover, im);
    }
}

// Builds a normal button; slider below builds a labelless bar control.
Control button(int l, int t, int r, int b, const std::string& label) {
    return {l, t, r, b, label};
}
Control slider(int l, int t, int r, int b) {
    return {l, t, r, b, "", true};
}

// Settings rectangles: config settings_button* fields.
void settings_screen() {
    std::vector<Control> c;
    std::vector<std::pair<int, std::string>> labels;
    const char* left[] = {"全体音量", "音楽",     "音声",       "効果音",
                          "環境音",   "文字速度", "オート速度", "窓の濃さ"};
    // Eight rows every 50 px from y 100, each with a label at x 80 and a slider 260-560 wide and
    // 32 high.
    for (int i = 0; i < 8; ++i) {
        labels.push_back({100 + 50 * i, left[i]});
        c.push_back(slider(260, 100 + 50 * i, 560, 132 + 50 * i));
    }
    // The four ON buttons sit on rows 1 to 4 (y 150-332), beside the sliders of those rows.
    for (int i = 0; i < 4; ++i)
        c.push_back(button(580, 150 + 50 * i, 650, 182 + 50 * i, "ON"));
    c.push_back(button(260, 510, 390, 542, "音声試聴"));
    c.push_back(button(400, 510, 530, 542, "効果音試聴"));
    c.push_back(button(540, 510, 670, 542, "環境音試聴"));
    labels.push_back({560, "画面"});
    c.push_back(button(260, 560, 390, 592, "ウィンドウ"));
    c.push_back(button(400, 560, 530, 592, "全画面"));
    c.push_back(button(540, 560, 670, 592, "最大化"));
    const struct {
        const char* label;
        std::vector<const char*> options;
    } right[] = {{"文字表示", {"通常", "瞬間"}},
                 {"演出", {"通常", "高速"}},
                 {"クリックで声", {"止める", "続ける"}},
                 {"スキップ", {"既読", "既読+", "全て"}},
                 {"右クリック", {"メニュー", "窓消", "スキップ"}},
                 {"既読の色", {"同じ", "変える"}},
                 {"選択後", {"止める", "続ける"}},
                 {"ホイールでログ", {"しない", "する"}}};
    for (int i = 0; i < 8; ++i) {
        labels.push_back({100 + 50 * i, std::string("700|") + right[i].label});
        for (size_t j = 0; j < right[i].options.size(); ++j) {
            // Options sit every 120 px from x 880, each 110 wide, so a third option ends at 1230.
            const int x = 880 + int(j) * 120;
            c.push_back(button(x, 100 + 50 * i, x + 110, 132 + 50 * i, right[i].options[j]));
        }
    }
    labels.push_back({510, "700|文字の書体"});
    c.push_back(button(880, 510, 1100, 542, "フォント選択"));
    const char* bottom[] = {"キャラ別音声", "初期値",     "タイトルへ",
                            "ゲーム終了",   "キャンセル", "OK"};
    // Six buttons 170 wide every 190 px from x 80; the last spans 1030-1200.
    for (int i = 0; i < 6; ++i)
        c.push_back(button(80 + 190 * i, 620, 250 + 190 * i, 668, bottom[i]));
    // The base, lit and hover pictures are cfg1, cfg2 and cfg4; the slider knob below takes cfg3.
    screen_set("sys_cfg1", "sys_cfg2", "sys_cfg4", "設定", labels, c);
    Image knob(24, 32);
    round_rect(knob, 0, 0, 24, 32, 6, rgb(255, 230, 140));
    round_rect(knob, 3, 3, 21, 29, 4, rgb(230, 170, 60));
    save_png("sys_cfg3", knob);

    // Second page: a slider, a test and on/off switches per voiced character
    // (FILTER_VOLUME, FILTER_TEST and FILTER_BUTTON of _system).
    std::vector<Control> v;
    std::vector<std::pair<int, std::string>> vl;
    const char* names[] = {"灯", "律"};
    for (int i = 0; i < 2; ++i) {
        // Two rows at y 160 and 260, each with a name, slider, test button and ON and OFF buttons.
        const int y = 160 + 100 * i;
        vl.push_back({y, std::string("200|") + names[i]});
        v.push_back(slider(400, y, 700, y + 32));
        v.push_back(button(740, y, 840, y + 32, "試聴"));
        v.push_back(button(880, y, 960, y + 32, "ON"));
        v.push_back(button(980, y, 1060, y + 32, "OFF"));
    }
    v.push_back(button(80, 620, 250, 668, "共通設定"));
    screen_set("sys_pv1", "sys_pv2", "sys_pv4", "キャラクター別の音声", vl, v);
}

// Save and load: 2 x 5 slots of 520 x 100 from (100, 100), tabs of pages along the bottom
// (config save_screen_geometry and save_screen_button).
void save_screen() {
    // load = 0 makes the save screen (sys_sv) and 1 the load screen (sys_ld); the hover picture is
    // named with _on.
    for (int load = 0; load < 2; ++load) {
        std::vector<Control> c;
        for (int p = 0; p < 10; ++p)
            c.push_back(button(100 + 90 * p, 660, 180 + 90 * p, 700, std::to_string(p + 1)));
        c.push_back(button(1100, 660, 1220, 700, "戻る"));
        c.push_back(button(660, 40, 760, 84, "セーブ"));
        c.push_back(button(770, 40, 870, 84, "ロード"));
        c.push_back(button(880, 40, 980, 84, "コピー"));
        c.push_back(button(990, 40, 1090, 84, "移動"));
        c.push_back(button(1100, 40, 1200, 84, "削除"));
        const std::string p = load ? "sys_ld" : "sys_sv";
        screen_set(p + "1", p + "2", p + "_on", load ? "ロード" : "セーブ", {}, c,
                   argb(200, 10, 20, 45));
    }
    for (int k = 0; k < 2; ++k) {
        Image frame(520, 100);
        round_rect(frame, 0, 0, 520, 100, 10, k ? rgb(255, 220, 120) : kEdge);
        // Clears the interior to transparent after the ring, so the translucent inner fill below
        // is not stacked on the ring colour.
        set_rect(frame, 3, 3, 517, 97, 0);
        round_rect(frame, 3, 3, 517, 97, 8, k ? argb(90, 255, 220, 120) : argb(60, 40, 60, 110));
        // Where a used slot shows its thumbnail (160 x 90 at 10, 5): an empty slot keeps this.
        fill_rect(frame, 10, 5, 170, 95, argb(255, 30, 40, 70));
        centred_text(frame, 10, 5, 170, 95, "NO DATA", 16, rgb(120, 130, 170));
        // sys_sv3 is the normal slot frame and sys_sv4 the gold highlighted one.
        save_png(k ? "sys_sv4" : "sys_sv3", frame);
    }
    Image latest(56, 22);
    plate(latest, 0, 0, 56, 22, rgb(200, 80, 60), rgb(255, 200, 160));
    centred_text(latest, 0, 0, 56, 22, "NEW", 14, kWhite);
    save_png("sys_sv_latest", latest);
}

// Confirmation panel 520 x 220 with yes, no and OK buttons of 140 x 44.
void panel() {
    Image p(520, 220);
    plate(p, 0, 0, 520, 220, argb(240, 25, 35, 70), kEdge);
    save_png("sys_panel", p);
    // A full-screen translucent dimmer laid behind the panel.
    save_png("sys_panel_back", Image(W, H, argb(110, 0, 0, 20)));
    const struct {
        const char* name;
        const char* label;
    } b[] = {{"sys_panel_y", "はい"}, {"sys_panel_n", "いいえ"}, {"sys_panel_o", "OK"}};
    for (const auto& k : b)
        for (int lit = 0; lit < 2; ++lit) {
            Image im(140, 44);
            plate(im, 0, 0, 140, 44, lit ? kLit : argb(230, 35, 45, 85), kEdge);
            centred_text(im, 0, 0, 140, 44, k.label, 20, kWhite);
            // Each button gets a normal picture (1) and a lit picture (2).
            save_png(std::string(k.name) + (lit ? "2" : "1"), im);
        }
}

// Backlog: a dark page, text surface 1000 x 600 at (120, 60), scroll bar at (1180, 60)
// (config backlog_geometry).
void backlog() {
    Image base(W, H, argb(225, 10, 15, 35));
    text(base, 40, 14, "ログ", 28, kWhite);
    save_png("sys_bl_base", base);
    Image bar(20, 600);
    round_rect(bar, 4, 0, 16, 600, 6, argb(200, 60, 70, 110));
    save_png("sys_bl_bar", bar);
    Image cur(20, 40);
    round_rect(cur, 0, 0, 20, 40, 6, rgb(200, 210, 255));
    save_png("sys_bl_cur", cur);
    // k = 0 is normal and 1 lit, for the arrows and the replay mark alike.
    for (int k = 0; k < 2; ++k) {
        for (int down = 0; down < 2; ++down) {
            Image a(20, 20);
            for (int y = 0; y < 14; ++y) {
                // Rows widen by 2/3 px per side, so the widest row (y = 13) is 17 px. For down,
                // rows are laid bottom-up, putting the point at row 16 instead of row 3.
                const int yy = down ? 16 - y : 3 + y;
                fill_rect(a, 10 - y * 2 / 3, yy, 10 + y * 2 / 3 + 1, yy + 1,
                          k ? rgb(255, 230, 120) : rgb(200, 210, 255));
            }
            save_png(std::string(down ? "sys_bl_down" : "sys_bl_up") + (k ? "2" : "1"), a);
        }
        Image vr(28, 28);
        ellipse(vr, 14, 14, 12, 12, k ? rgb(255, 210, 100) : rgb(120, 150, 220));
        // A play triangle pointing right: its width grows to 6 at row 6, then shrinks.
        for (int y = 0; y < 12; ++y)
            fill_rect(vr, 10, 8 + y, 10 + (y < 6 ? y : 12 - y) + 1, 9 + y, kWhite);
        save_png(k ? "sys_bl_vr2" : "sys_bl_vr1", vr);
    }
}

// Title click map: base and lit pictures, regions in _MAP.
void title_menu() {
    const char* items[] = {"はじめから", "つづきから", "ギャラリー", "設定", "おわる"};
    for (int k = 0; k < 2; ++k) {
        Image im(W, H);
        // The reset gives both pictures identical stars, so they differ only in their plates.
        rng_state = 4242;
        sea_scene(im, 520, rgb(10, 15, 50), rgb(50, 60, 120), rgb(20, 40, 80), rgb(5, 15, 35));
        stars(im, 300, 500);
        lighthouse(im, 300, 560, 300, true);
        text(im, 640, 120, "星灯りの岬", 96, rgb(255, 250, 220), argb(160, 20, 30, 80));
        for (int i = 0; i < 5; ++i) {
            // Five plates 52 high every 64 px from y 320; the last ends at 628.
            const int y = 320 + 64 * i;
            plate(im, 780, y, 1100, y + 52, k ? kLit : argb(180, 20, 30, 70), kEdge);
            centred_text(im, 780, y, 1100, y + 52, items[i], 26, kWhite);
        }
        save_png(k ? "TITLE_MAP2" : "TITLE_MAP1", im);
    }
}

// Gallery pages: tabs at the top, item boxes 240 x 135 (THM_SIZE of _view).
void gallery() {
    const char* tabs[] = {"CG", "回想", "音楽", "人物"};
    // In the lit picture every tab, the back button and every extra plate are lit. In the base
    // picture only the active tab is.
    auto page = [&](const std::string& name, int active_tab, bool lit,
                    const std::vector<Control>& extra) {
        Image im(W, H, rgb(20, 30, 60));
        // Faint light lines every 4 rows.
        for (int y = 0; y < H; y += 4)
            fill_rect(im, 0, y, W, y + 1, argb(30, 255, 255, 255));
        for (int t = 0; t < 4; ++t) {
            const bool on = lit || t == active_tab;
            plate(im, 100 + 220 * t, 20, 300 + 220 * t, 64, on ? kLit : argb(230, 35, 45, 85),
                  kEdge);
            centred_text(im, 100 + 220 * t, 20, 300 + 220 * t, 64, tabs[t], 22, kWhite);
        }
        plate(im, 1100, 20, 1240, 64, lit ? kLit : argb(230, 35, 45, 85), kEdge);
        centred_text(im, 1100, 20, 1240, 64, "戻る", 22, kWhite);
        for (const Control& c : extra) {
            plate(im, c.l, c.t, c.r, c.b, lit ? kLit : argb(200, 35, 45, 85), kEdge);
            if (!c.label.empty()) centred_text(im, c.l, c.t, c.r, c.b, c.label, 22, kWhite);
        }
        save_png(name, im);
    };
    std::vector<Control> boxes;
    for (int i = 0; i < 3; ++i) {
        // Boxes at x 140, 520 and 900, each framed 6 px around a 240 by 135 area (x - 6 to x +
        // 246, y - 6 to y + 141).
        const int x = 140 + 380 * i, y = 140;
        boxes.push_back(button(x - 6, y - 6, x + 246, y + 141, ""));
    }
    page("GAL_CG1", 0, false, boxes);
    page("GAL_CG2", 0, true, boxes);
    // The recollection pages keep only the first two boxes, one for each recollection thumbnail
    // drawn below.
    boxes.pop_back();
    page("GAL_REC1", 1, false, boxes);
    page("GAL_REC2", 1, true, boxes);
    std::vector<Control> tracks;
    const char* track_names[] = {"1. 星灯りの岬", "2. 朝の潮風", "3. 夕暮れの町", "4. 夜の灯台"};
    for (int i = 0; i < 4; ++i)
        tracks.push_back(button(240, 140 + 90 * i, 840, 210 + 90 * i, track_names[i]));
    tracks.push_back(button(240, 560, 360, 610, "前"));
    tracks.push_back(button(380, 560, 500, 610, "再生"));
    tracks.push_back(button(520, 560, 640, 610, "次"));
    page("GAL_MUS1", 2, false, tracks);
    page("GAL_MUS2", 2, true, tracks);
    Image lock(240, 135, argb(230, 30, 30, 50));
    centred_text(lock, 0, 0, 240, 135, "？", 64, rgb(120, 130, 170));
    save_png("GAL_LOCK", lock);
    // Digit strip for the completion figure: ten cells of 24 x 36 stacked.
    Image digits(24, 360);
    // Digit d fills rows 36d to 36d + 35 of the strip.
    for (int d = 0; d < 10; ++d)
        centred_text(digits, 0, 36 * d, 24, 36 * d + 36, std::to_string(d), 30, rgb(255, 230, 140));
    save_png("GAL_NUM", digits);
    // Recollection thumbnails.
    const char* rec[] = {"朝の岬", "夜の約束"};
    for (int i = 0; i < 2; ++i) {
        Image t(240, 135, i ? rgb(30, 40, 90) : rgb(120, 180, 230));
        centred_text(t, 0, 0, 240, 135, rec[i], 28, kWhite, kShadow);
        save_png("RECT_0" + std::to_string(i + 1), t);
    }
    // Character viewer parts.
    auto small = [&](const std::string& name, int w, int h, const std::string& label, bool on) {
        Image im(w, h);
        plate(im, 0, 0, w, h, on ? kLit : argb(220, 35, 45, 85), kEdge);
        if (!label.empty()) centred_text(im, 0, 0, w, h, label, 18, kWhite);
        save_png(name, im);
    };
    for (int on = 0; on < 2; ++on) {
        const std::string s = on ? "_on" : "";
        small("charview_left" + s, 40, 40, "<", on);
        small("charview_right" + s, 40, 40, ">", on);
        small("charview_item" + s, 200, 40, "", on);
        small("charview_hide" + s, 120, 44, "隠す", on);
        small("charview_back" + s, 120, 44, "戻る", on);
        small("charview_ax_l" + s, 80, 36, "左", on);
        small("charview_ax_c" + s, 80, 36, "中", on);
        small("charview_ax_r" + s, 80, 36, "右", on);
    }
    Image cp(360, 300, argb(200, 20, 30, 60));
    round_rect(cp, 0, 0, 360, 300, 12, argb(200, 20, 30, 60));
    text(cp, 16, 12, "人物", 22, kWhite);
    save_png("charview_panel", cp);
}

// Course select (fixed positions of a 1280 x 720 game).
void course_select() {
    Image base(W, H, rgb(30, 50, 80));
    text(base, 60, 30, "どこへ行こう？", 36, kWhite, kShadow);
    save_png("sys_cs_base", base);
    const char* names[] = {"岬", "町", "灯台"};
    const uint32_t colours[] = {rgb(70, 140, 200), rgb(220, 140, 80), rgb(120, 90, 170)};
    for (int i = 0; i < 3; ++i) {
        for (int k = 1; k <= 3; ++k) {
            // Only the third course has a third look, showing the hidden name; the others skip k =
            // 3.
            if (k == 3 && i != 2) continue;
            Image p(424, 232);
            plate(p, 0, 0, 424, 232, k == 2 ? kLit : colours[i], kEdge);
            centred_text(p, 0, 0, 424, 232, k == 3 ? "？？？" : names[i], 48, kWhite, kShadow);
            // For example, course index 2 and look 3 give sys_cs_c3.
            save_png(std::string("sys_cs_") + char('a' + i) + char('0' + k), p);
        }
    }
    for (int k = 1; k <= 2; ++k) {
        Image d(28, 28), e(28, 28);
        ellipse(d, 14, 14, 12, 12, k == 1 ? rgb(250, 200, 80) : rgb(255, 255, 200));
        ellipse(e, 14, 14, 10, 10, k == 1 ? rgb(160, 200, 250) : rgb(230, 240, 255));
        save_png("sys_cs_d" + std::to_string(k), d);
        save_png("sys_cs_e" + std::to_string(k), e);
    }
}

// The map of the cape (mapctrl): three places, each with a page.
void map_screen() {
    // map_base1 has normal place plates and map_base2 lit ones.
    for (int k = 1; k <= 2; ++k) {
        Image m(W, H, rgb(90, 160, 210));
        ellipse(m, 640, 380, 520, 260, rgb(210, 200, 150));
        ellipse(m, 640, 380, 480, 220, rgb(120, 170, 100));
        const struct {
            int x, y;
            const char* name;
        } places[] = {{200, 260, "岬"}, {560, 420, "町"}, {900, 220, "灯台"}};
        for (const auto& p : places) {
            plate(m, p.x, p.y, p.x + 200, p.y + 80, k == 2 ? kLit : argb(230, 60, 60, 90), kEdge);
            centred_text(m, p.x, p.y, p.x + 200, p.y + 80, p.name, 32, kWhite);
        }
        text(m, 60, 30, "岬の地図", 36, kWhite, kShadow);
        save_png("map_base" + std::to_string(k), m);
    }
    const char* pages[] = {"岬：朝は潮風が強い。", "町：坂の多い港町。",
                           "灯台：百年前から海を照らしている。"};
    for (int i = 0; i < 3; ++i) {
        Image p(W, H, rgb(240, 230, 200));
        text(p, 120, 120, pages[i], 40, rgb(60, 40, 30));
        char name[16];
        // page01 to page03.
        std::snprintf(name, sizeof name, "page%02d", i + 1);
        save_png(name, p);
    }
    const struct {
        const char* name;
        int w, h;
        const char* label;
    } buttons[] = {{"SYS_MP_BACK", 38, 63, "<"},
                   {"SYS_MP_NEXT", 38, 63, ">"},
                   {"SYS_MP_EXIT", 76, 59, "戻る"},
                   {"SYS_MP_UP", 25, 25, "^"},
                   {"SYS_MP_DOWN", 25, 25, "v"}};
    for (const auto& b : buttons)
        for (int k = 1; k <= 2; ++k) {
            Image im(b.w, b.h);
            plate(im, 0, 0, b.w, b.h, k == 2 ? kLit : argb(230, 35, 45, 85), kEdge);
            // Buttons narrower than 30 px (the 25 px arrows) use 14 px text, the others 20.
            centred_text(im, 0, 0, b.w, b.h, b.label, b.w < 30 ? 14 : 20, kWhite);
            save_png(std::string(b.name) + std::to_string(k), im);
        }
    // Dictionary page parts (fixed positions of a 1280 x 720 game).
    Image dict(W, H, rgb(35, 30, 50));
    text(dict, 60, 10, "用語集", 30, kWhite);
    round_rect(dict, 660, 60, 1070, 660, 10, argb(255, 55, 50, 80));
    save_png("sys_mp_base", dict);
    Image bar(12, 510, 0);
    round_rect(bar, 2, 0, 10, 510, 4, rgb(90, 90, 120));
    save_png("SYS_MP_BAR", bar);
    Image cur(25, 30);
    round_rect(cur, 0, 0, 25, 30, 6, rgb(220, 210, 255));
    save_png("SYS_MP_CUR", cur);
    const char* words[] = {"星灯り", "岬"};
    for (int i = 0; i < 2; ++i) {
        Image pic(440, 600, argb(255, 70, 60, 100));
        centred_text(pic, 0, 0, 440, 600, words[i], 64, rgb(255, 240, 200), kShadow);
        char name[16];
        // mondic001 and mondic002.
        std::snprintf(name, sizeof name, "mondic%03d", i + 1);
        save_png(name, pic);
    }
}

// ---------------------------------------------------------------- sounds

constexpr int kRate = 22050;

// sample(frame, channel) is called for each frame and channel at kRate, and the encoded bytes go
// to folder/name.ogg.
void save_ogg(const std::string& folder, const std::string& name, int channels, int frames,
              const std::function<float(int, int)>& sample) {
    save_bytes(folder, name + ".ogg", vesk::test::encode_ogg(channels, kRate, frames, sample));
}

double note_hz(int semitone) {
    // Semitone 9 is A4 at 440 Hz, so 12 gives C5, about 523.25 Hz, and each step of 12 doubles the
    // pitch.
    return 440.0 * std::pow(2.0, (semitone - 9) / 12.0);  // 0 = C4
}

// A soft plucked note: a few harmonics under a falling envelope.
double pluck(double t, double hz, double len) {
    // Silent outside [0, len]. It rises linearly over 1/80 s (12.5 ms), then decays as exp(-3t /
    // len), down to about 5 % at len.
    if (t < 0 || t > len) return 0;
    const double env = std::min(1.0, t * 80) * std::exp(-3.0 * t / len);
    return env * (std::sin(2 * M_PI * hz * t) + 0.3 * std::sin(4 * M_PI * hz * t) +
                  0.1 * std::sin(6 * M_PI * hz * t));
}

// One piece: a melody over a looping chord progression, `bars` bars of four beats at
// `rate`, as left and right channels.
struct Piece {
    // bpm sets the beat length. The melody has one note per beat, with -1 for a rest, and repeats;
    // chords hold one per bar, in a cycle.
    int bpm;
    std::vector<int> melody;
    std::vector<std::vector<int>> chords;
};

void render_piece(const Piece& p, int rate, int bars, std::vector<float>& l,
                  std::vector<float>& r) {
    // For example, at 84 bpm a beat is 0.714 s, so 8 bars (32 beats) at 22050 Hz give exactly
    // 504000 frames.
    const double beat = 60.0 / p.bpm;
    const int frames = int(bars * 4 * beat * rate);
    l.assign(frames, 0);
    r.assign(frames, 0);
    for (int b = 0; b < bars * 4; ++b) {
        // One chord per bar, cycling. Four chords over 8 bars play twice.
        const auto& chord = p.chords[size_t(b / 4) % p.chords.size()];
        for (size_t k = 0; k < chord.size(); ++k) {
            // The chord is arpeggiated on every beat, each note a quarter beat after the last and
            // an octave below its written pitch. Even notes lean left and odd notes right.
            const double start = (b + k * 0.25) * beat;
            const double hz = note_hz(chord[k] - 12);
            // Each chord note rings 2 beats, and the end is clamped to frames, so notes near the
            // end are cut off.
            for (int i = int(start * rate); i < std::min(frames, int((start + 2 * beat) * rate));
                 ++i) {
                const double v = 0.10 * pluck(i / double(rate) - start, hz, 2 * beat);
                l[i] += float(v * (k % 2 ? 0.6 : 1.0));
                r[i] += float(v * (k % 2 ? 1.0 : 0.6));
            }
        }
        // The melody is indexed by beat modulo its length, so 16 notes fill 4 bars and then
        // repeat.
        const int m = p.melody[size_t(b) % p.melody.size()];
        if (m < 0) continue;
        const double start = b * beat, hz = note_hz(m);
        // A melody note rings 1.5 beats, centred in both channels.
        for (int i = int(start * rate); i < std::min(frames, int((start + beat * 1.5) * rate));
             ++i) {
            const double v = 0.18 * pluck(i / double(rate) - start, hz, beat * 1.5);
            l[i] += float(v);
            r[i] += float(v);
        }
    }
}

// Index n is saved as music/n+1 and wady/n+1.
const Piece kPieces[4] = {
    // 1: the title, calm in F major.
    {84,
     {5, 9, 12, 9, 10, 9, 7, -1, 4, 7, 10, 7, 9, 5, 0, -1},
     {{5, 9, 12}, {2, 5, 9}, {10, 14, 17}, {0, 4, 7}}},
    // 2: morning, bright in C major.
    {112,
     {12, 11, 9, 7, 9, 12, 16, -1, 14, 12, 11, 9, 11, 7, 4, -1},
     {{0, 4, 7}, {9, 12, 16}, {5, 9, 12}, {7, 11, 14}}},
    // 3: dusk in the town, in A minor.
    {96,
     {9, 12, 16, 14, 12, 11, 9, -1, 8, 11, 14, 12, 11, 9, 8, -1},
     {{9, 12, 16}, {5, 9, 12}, {2, 5, 9}, {4, 8, 11}}},
    // 4: the night lighthouse and the ending, slow in E flat major.
    {72,
     {3, 7, 10, 15, 14, 10, 7, -1, 5, 8, 12, 10, 8, 7, 3, -1},
     {{3, 7, 10}, {0, 3, 7}, {8, 12, 15}, {10, 14, 17}}},
};

void all_music() {
    for (int n = 0; n < 4; ++n) {
        std::vector<float> l, r;
        render_piece(kPieces[n], kRate, 8, l, r);
        // Stereo at kRate; the sampler reads the rendered channels by reference.
        save_ogg("music", std::to_string(n + 1), 2, int(l.size()),
                 [&](int f, int c) { return c ? r[f] : l[f]; });
    }
}

// The same pieces as WADY sounds for the streamed-music variant of the demo (wady/), small:
// mono at a quarter of the mix rate. A piece repeats every four bars (melody and chords
// both), so its first four bars and three beats more are enough: the loop goes back to
// beat 3, once the notes that the start of the next pass would still hear have rung out
// (a chord note rings up to two and a half beats), and the seam cannot be heard.
void wady_music() {
    // A quarter of the 44100 Hz mix rate, below the music rate of 22050 Hz.
    constexpr int kWadyRate = 11025;
    for (int n = 0; n < 4; ++n) {
        std::vector<float> l, r;
        render_piece(kPieces[n], kWadyRate, 8, l, r);
        const double beat = 60.0 / kPieces[n].bpm;
        // 19 beats are four bars plus three beats. At 84 bpm that is 19 * 60 / 84 * 11025 = 149625
        // frames, and the loop point at 3 beats is 23625.
        const size_t frames = size_t(19 * beat * kWadyRate);
        const uint32_t loop = uint32_t(3 * beat * kWadyRate);
        std::vector<int16_t> mono(frames);
        for (size_t i = 0; i < frames; ++i)
            mono[i] = int16_t(std::lround(std::clamp((l[i] + r[i]) * 0.5f, -1.0f, 1.0f) * 32767));
        save_bytes("wady", std::to_string(n + 1) + ".wady",
                   vesk::encode_wady(mono, 1, kWadyRate, loop));
    }
}

// A "voice": syllables of vowel-like tones on a speaking pitch line. The formant peaks of
// five vowels shape the harmonics, so it reads as speech without words.
void voice(const std::string& folder, const std::string& name, double pitch, int syllables,
           uint32_t seed) {
    // First and second formant peaks in Hz for each of the five vowels.
    static const double formants[5][2] = {
        {800, 1200}, {300, 2300}, {350, 1300}, {500, 1900}, {500, 900}};
    // Syllables last 0.13 s each, plus 0.25 s of silence after the last. For example, 8 syllables
    // give int(1.29 * 22050) = 28444 frames.
    const double syl = 0.13;
    const int frames = int((syllables * syl + 0.25) * kRate);
    // Reseeding makes each voice repeatable whatever was drawn before. It also leaves rng_state
    // changed for every later caller.
    rng_state = seed;
    std::vector<int> vowels(syllables);
    for (int& v : vowels)
        v = rnd(5);
    save_ogg(folder, name, 1, frames, [&](int f, int) {
        const double t = f / double(kRate);
        // Syllable index; times past the last syllable return silence.
        const int s = int(t / syl);
        if (s >= syllables) return 0.0f;
        const double u = t - s * syl;
        // A sine arch that reaches zero at 90 % of the syllable and stays there, leaving a short
        // gap before the next.
        const double env = std::sin(M_PI * std::min(1.0, u / (syl * 0.9)));
        // Pitch falls over the sentence and rises a little at its end.
        const double f0 =
            pitch * (1.1 - 0.25 * t / (syllables * syl)) * (s == syllables - 1 ? 1 + 0.5 * u : 1.0);
        double v = 0;
        const auto& fm = formants[vowels[size_t(s)]];
        // Sums harmonics below 4000 Hz. Each is weighted by Gaussian bumps around the vowel's two
        // formants plus a small 0.05 / k floor, so low harmonics are never silent.
        for (int k = 1; k * f0 < 4000; ++k) {
            const double hz = k * f0;
            const double a = std::exp(-std::pow((hz - fm[0]) / 180, 2)) +
                             0.6 * std::exp(-std::pow((hz - fm[1]) / 250, 2)) + 0.05 / k;
            v += a * std::sin(2 * M_PI * f0 * k * t);
        }
        return float(0.22 * env * v);
    });
}

void voices() {
    // Akari's lines, each voiced (the scripts name them AK_001 ...).
    const int akari_lines[] = {6,  9, 12, 7, 10, 8,  14, 9,  11, 6,  13, 8,
                               10, 7, 12, 9, 8,  11, 12, 14, 15, 11, 16, 10};
    int n = 0;
    for (int syllables : akari_lines) {
        char name[16];
        // Pre-increment names the lines AK_001 to AK_024, with seeds 101 to 124.
        std::snprintf(name, sizeof name, "AK_%03d", ++n);
        voice("voice", name, 260, syllables, 100 + n);
    }
    voice("voice", "AK_TEST", 260, 8, 90);
    voice("voice", "RI_TEST", 150, 8, 91);
    voice("voice", "CV_TEST", 220, 8, 92);
    // Extra voices that overlap: the town's people.
    voice("voice", "MOB_1", 180, 10, 200);
    voice("voice", "MOB_2", 300, 8, 201);
    voice("voice", "MOB_3", 130, 9, 202);
}

void sound_effects() {
    auto effect = [](const std::string& name, double seconds,
                     const std::function<double(double)>& f) {
        // Renders a mono effect of the given length by calling f at each sample time in seconds.
        save_ogg("se", name, 1, int(seconds * kRate),
                 [&](int i, int) { return float(f(i / double(kRate))); });
    };
    // Uniform noise in [-1, 1] in steps of 0.001, taken from the shared rnd. It therefore depends
    // on every earlier random draw.
    auto noise = []() { return rnd(2001) / 1000.0 - 1; };
    // System sounds 1-6: click, cancel, decide, hover, open, close.
    effect("SSE01", 0.08,
           [](double t) { return 0.4 * std::exp(-t * 60) * std::sin(2 * M_PI * 1800 * t); });
    effect("SSE02", 0.15, [](double t) {
        // The phase is 700t - 1500t², so the pitch sweeps 700 - 3000t: from 700 Hz down to 250 Hz
        // at 0.15 s.
        return 0.4 * std::exp(-t * 25) * std::sin(2 * M_PI * (700 - 1500 * t) * t);
    });
    effect("SSE03", 0.25, [](double t) {
        return 0.35 * std::exp(-t * 12) *
               (std::sin(2 * M_PI * 880 * t) + std::sin(2 * M_PI * 1320 * t));
    });
    effect("SSE04", 0.05,
           [](double t) { return 0.2 * std::exp(-t * 90) * std::sin(2 * M_PI * 2400 * t); });
    effect("SSE05", 0.2, [](double t) {
        // The pitch sweeps 600 + 2400t, up to 1080 Hz at 0.2 s; the close sound below mirrors it
        // from 1000 down to 520 Hz.
        return 0.3 * std::exp(-t * 15) * std::sin(2 * M_PI * (600 + 1200 * t) * t);
    });
    effect("SSE06", 0.2, [](double t) {
        return 0.3 * std::exp(-t * 15) * std::sin(2 * M_PI * (1000 - 1200 * t) * t);
    });
    // Waves: slow swells of filtered noise (a loop sound).
    double lp = 0;
    effect("SE_WAVES", 6.0, [&](double t) {
        lp += 0.05 * (noise() - lp);
        // The swell follows sin² of πt/3, a 3 s period, so 6 s holds two whole swells and starts
        // and ends at the same gain of 0.4.
        return 1.6 * lp * (0.4 + 0.6 * std::pow(std::sin(M_PI * t / 3.0), 2));
    });
    // Wind: a higher, steadier hiss.
    double lw = 0;
    effect("SE_WIND", 5.0, [&](double t) {
        lw += 0.25 * (noise() - lw);
        // One whole 5 s cycle of gain between 0.2 and 1.0, matching the length.
        return 0.5 * lw * (0.6 + 0.4 * std::sin(2 * M_PI * t / 5.0));
    });
    effect("SE_BELL", 1.5, [](double t) {
        return 0.4 * std::exp(-t * 3) *
               (std::sin(2 * M_PI * 660 * t) + 0.5 * std::sin(2 * M_PI * 1660 * t));
    });
    effect("SE_STEPS", 1.2, [&](double t) {
        // A step every 0.3 s, four in 1.2 s, each a 50 ms noise burst fading linearly.
        const double u = std::fmod(t, 0.3);
        return u < 0.05 ? 0.5 * noise() * (1 - u / 0.05) : 0.0;
    });
    effect("SE_THUNDER", 2.0, [&](double t) {
        lp += 0.03 * (noise() - lp);
        return 2.5 * lp * std::exp(-t * 1.5);
    });
    effect("SE_GULL", 0.6, [](double t) {
        return 0.3 * std::sin(M_PI * t / 0.6) *
               std::sin(2 * M_PI * (1500 + 600 * std::sin(t * 20)) * t);
    });
    effect("SE_TEST", 0.4,
           [](double t) { return 0.3 * std::sin(2 * M_PI * 1000 * t) * (t < 0.35); });
    effect("LPSE_TEST", 2.0, [&](double) {
        lw += 0.25 * (noise() - lw);
        return 0.5 * lw;
    });
}

// ---------------------------------------------------------------- movie

void encode_frame(AVFormatContext* out, AVCodecContext* c, AVStream* s, AVFrame* f) {
    // Sends one frame (nullptr starts draining), then writes every packet the encoder returns.
    // Timestamps are rescaled from codec to stream time base before interleaving. The loop ends
    // when the encoder has nothing more to return.
    check(avcodec_send_frame(c, f) >= 0, "movie frame");
    AVPacket* p = av_packet_alloc();
    while (avcodec_receive_packet(c, p) == 0) {
        av_packet_rescale_ts(p, c->time_base, s->time_base);
        p->stream_index = s->index;
        check(av_interleaved_write_frame(out, p) >= 0, "movie packet");
    }
    av_packet_free(&p);
}

// A three-second MPEG-1 movie: the lighthouse beam sweeping over the night sea, with a chime.
void movie() {
    // 75 frames at 25 fps make 3 s. 352 rows is a multiple of 16, as are 640 columns.
    constexpr int mw = 640, mh = 352, fps = 25, frames = 75;
    const std::string path = path_for("movies", "BEAM.mpg");
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* out = nullptr;
    // The "mpeg" muxer writes an MPEG program stream to path.
    check(avformat_alloc_output_context2(&out, nullptr, "mpeg", path.c_str()) >= 0, path);
    const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    check(vcodec && acodec, "MPEG-1 and MP2 encoders");
    AVStream* vs = avformat_new_stream(out, nullptr);
    AVCodecContext* v = avcodec_alloc_context3(vcodec);
    v->width = mw;
    v->height = mh;
    v->time_base = {1, fps};
    v->framerate = {fps, 1};
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    // A keyframe every 12 frames. With no B-frames, packets come out in presentation order.
    v->gop_size = 12;
    v->max_b_frames = 0;
    v->bit_rate = 600000;
    check(avcodec_open2(v, vcodec, nullptr) >= 0, "video encoder");
    // Parameters are copied after opening, so the stream gets the encoder's final settings.
    avcodec_parameters_from_context(vs->codecpar, v);
    vs->time_base = v->time_base;
    AVStream* as = avformat_new_stream(out, nullptr);
    AVCodecContext* a = avcodec_alloc_context3(acodec);
    a->sample_fmt = AV_SAMPLE_FMT_S16;
    a->sample_rate = 44100;
    a->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    a->bit_rate = 96000;
    a->time_base = {1, 44100};
    check(avcodec_open2(a, acodec, nullptr) >= 0, "audio encoder");
    avcodec_parameters_from_context(as->codecpar, a);
    as->time_base = a->time_base;
    // The file is opened only after both streams are set up, since the header written next
    // describes them.
    check(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0, path);
    check(avformat_write_header(out, nullptr) >= 0, path);

    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = mw;
    f->height = mh;
    check(av_frame_get_buffer(f, 0) >= 0, "frame");
    AVFrame* af = av_frame_alloc();
    af->format = AV_SAMPLE_FMT_S16;
    af->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    af->sample_rate = 44100;
    // The MP2 encoder fixes its frame size, so every audio frame sent holds exactly that many
    // samples.
    af->nb_samples = a->frame_size;
    check(av_frame_get_buffer(af, 0) >= 0, "audio frame");
    Image night(mw, mh);
    rng_state = 99;
    sea_scene(night, 230, rgb(5, 10, 40), rgb(30, 50, 110), rgb(15, 30, 70), rgb(5, 10, 30));
    stars(night, 150, 220);
    // Audio samples sent so far. After video frame i, audio is added until it covers 44100 * (i +
    // 1) / 25 samples; for i = 0 that is 1764, which two 1152-sample frames cover.
    int64_t samples = 0;
    for (int i = 0; i < frames; ++i) {
        // Each frame starts from a copy of the static night scene, so only the beam and the tower
        // are redrawn.
        Image im = night;
        // The beam angle sweeps from -0.9 rad to about 0.876 rad over the 75 frames.
        const double angle = -0.9 + 1.8 * i / frames;
        // A fan of dots along rays from (120, 180), spreading r / 8 to each side. The radial
        // vertical component is squashed by 0.3.
        for (int r = 20; r < 700; r += 2)
            for (int s = -r / 8; s <= r / 8; s += 2) {
                const double x = 120 + r * std::cos(angle) - s * std::sin(angle);
                const double y = 180 + r * std::sin(angle) * 0.3 + s * std::cos(angle);
                ellipse(im, x, y, 1.5, 1.5, argb(40, 255, 245, 200));
            }
        // The tower is drawn after the beam so that the beam passes behind it.
        lighthouse(im, 120, 250, 120, false);
        // The encoder may still reference the previous buffer, so the frame must be made writable
        // before it is overwritten.
        check(av_frame_make_writable(f) >= 0, "frame");
        for (int y = 0; y < mh; ++y)
            for (int x = 0; x < mw; ++x) {
                const uint32_t c = im.at(x, y);
                const int r = c >> 16 & 255, g = c >> 8 & 255, b = c & 255;
                // Integer studio-range luma. For example, white gives (220 * 255 + 128) / 256 + 16
                // = 235.
                f->data[0][y * f->linesize[0] + x] =
                    uint8_t((66 * r + 129 * g + 25 * b + 128) / 256 + 16);
                // Chroma is subsampled by taking the top-left pixel of each 2 by 2 block.
                if (x % 2 == 0 && y % 2 == 0) {
                    f->data[1][y / 2 * f->linesize[1] + x / 2] =
                        uint8_t((-38 * r - 74 * g + 112 * b + 128) / 256 + 128);
                    f->data[2][y / 2 * f->linesize[2] + x / 2] =
                        uint8_t((112 * r - 94 * g - 18 * b + 128) / 256 + 128);
                }
            }
        f->pts = i;
        encode_frame(out, v, vs, f);
        while (samples < 44100LL * (i + 1) / fps) {
            check(av_frame_make_writable(af) >= 0, "audio frame");
            auto* pcm = reinterpret_cast<int16_t*>(af->data[0]);
            for (int k = 0; k < af->nb_samples; ++k) {
                const double t = double(samples + k) / 44100;
                // A chime rings each second, decaying within it, at 660, then 880, then 990 Hz.
                const double u = std::fmod(t, 1.0);
                const auto s = int16_t(9000 * std::exp(-u * 4) *
                                       std::sin(2 * M_PI *
                                                (t < 1   ? 660
                                                 : t < 2 ? 880
                                                         : 990) *
                                                t));
                // S16 is interleaved, so sample k fills both stereo slots with the same value.
                pcm[2 * k] = pcm[2 * k + 1] = s;
            }
            // pts counts samples, matching the 1/44100 time base.
            af->pts = samples;
            samples += af->nb_samples;
            encode_frame(out, a, as, af);
        }
    }
    // nullptr flushes each encoder's held packets; this must happen before the trailer is written.
    encode_frame(out, v, vs, nullptr);
    encode_frame(out, a, as, nullptr);
    check(av_write_trailer(out) >= 0, path);
    avio_closep(&out->pb);
    av_frame_free(&f);
    av_frame_free(&af);
    avcodec_free_context(&v);
    avcodec_free_context(&a);
    avformat_free_context(out);
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the demo folder, is accepted. Otherwise it prints usage and exits with
    // status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: vesk-demo-assets DEMO_DIR\n");
        return 2;
    }
    out_dir = argv[1];
    // The font must be opened before any drawing that writes text.
    init_font();
    // The call order also fixes the shared random sequence. For example, the rain in objects and
    // the noise in sound_effects depend on every draw made before them, so reordering changes
    // those assets.
    backgrounds();
    masks();
    objects();
    characters();
    message_window();
    settings_screen();
    save_screen();
    panel();
    backlog();
    title_menu();
    gallery();
    course_select();
    map_screen();
    all_music();
    wady_music();
    voices();
    sound_effects();
    movie();
    return 0;
}
