#include "platform/png_reader/png_reader.h"

#include <libdeflate.h>
#include <png.h>

#include <emmintrin.h>
#include <sys/mman.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/files.h"
#include "platform/png_reader/deflate_check.h"
#include "platform/soft_image.h"
#include "platform/workers.h"

namespace vesk {

namespace {

uint32_t be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

bool too_large_for_engine(uint64_t width, uint64_t height) {
    return width > static_cast<uint64_t>(kMaxImageSide) ||
           height > static_cast<uint64_t>(kMaxImageSide) || width * height * 4 > kMaxPngPixelBytes;
}

// Rows are unfiltered a pixel at a time, its bytes in the low 16-bit lanes of a vector;
// a 3-byte pixel is read with the byte after it (the buffer has room for it), whose lane
// is never predicted, so that writing it back leaves it as it was.
inline __m128i load_pixel(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}

inline void store_pixel(uint8_t* p, __m128i v) {
    const uint32_t bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
    std::memcpy(p, &bytes, 4);
}

// Undoes a row's filter in place (`prev` the row above, unfiltered; null on the first row).
template <int Bpp>
void unfilter_row(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t width) {
    const size_t n = width * Bpp;
    static const uint8_t kNoRow[4] = {};
    const __m128i lanes =
        Bpp == 4 ? _mm_set1_epi16(0xFF) : _mm_setr_epi16(0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0);
    const __m128i bytes = _mm_set1_epi16(0xFF);
    switch (filter) {
        case 1:  // left
            for (size_t i = Bpp; i < n; ++i)
                row[i] = static_cast<uint8_t>(row[i] + row[i - Bpp]);
            break;
        case 2:  // up
            if (prev != nullptr)
                for (size_t i = 0; i < n; ++i)
                    row[i] = static_cast<uint8_t>(row[i] + prev[i]);
            break;
        case 3: {  // average of left and up
            __m128i a = _mm_setzero_si128();
            for (size_t x = 0; x < width; ++x) {
                const __m128i b = load_pixel(prev != nullptr ? prev + x * Bpp : kNoRow);
                const __m128i pred = _mm_and_si128(_mm_srli_epi16(_mm_add_epi16(a, b), 1), lanes);
                a = _mm_and_si128(_mm_add_epi16(load_pixel(row + x * Bpp), pred), bytes);
                store_pixel(row + x * Bpp, a);
            }
            break;
        }
        case 4: {  // Paeth: whichever of left, up and up-left is nearest left + up - up-left
            __m128i a = _mm_setzero_si128();
            __m128i c = _mm_setzero_si128();
            const __m128i zero = _mm_setzero_si128();
            for (size_t x = 0; x < width; ++x) {
                const __m128i b = load_pixel(prev != nullptr ? prev + x * Bpp : kNoRow);
                const __m128i bc = _mm_sub_epi16(b, c);
                const __m128i ac = _mm_sub_epi16(a, c);
                const __m128i abc = _mm_add_epi16(ac, bc);
                const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
                const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));
                const __m128i pc = _mm_max_epi16(abc, _mm_sub_epi16(zero, abc));
                const __m128i not_a =
                    _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
                const __m128i c_over_b = _mm_cmpgt_epi16(pb, pc);
                const __m128i b_or_c =
                    _mm_or_si128(_mm_and_si128(c_over_b, c), _mm_andnot_si128(c_over_b, b));
                const __m128i pred = _mm_and_si128(
                    _mm_or_si128(_mm_and_si128(not_a, b_or_c), _mm_andnot_si128(not_a, a)), lanes);
                a = _mm_and_si128(_mm_add_epi16(load_pixel(row + x * Bpp), pred), bytes);
                store_pixel(row + x * Bpp, a);
                c = b;
            }
            break;
        }
        default:  // none
            break;
    }
}

// The rows of `raw` (a filter byte and Bpp bytes a pixel each) unfiltered into B, G, R, A.
template <int Bpp>
void unfilter_to_bgra(uint8_t* raw, uint32_t width, uint32_t height, uint8_t* out) {
    const size_t n = size_t{width} * Bpp;
    const uint8_t* prev = nullptr;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = raw + (n + 1) * y + 1;
        unfilter_row<Bpp>(row[-1], row, prev, width);
        uint8_t* o = out + size_t{width} * 4 * y;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t v;
            std::memcpy(&v, row + size_t{x} * Bpp, 4);  // R, G, B (, A) from the low byte
            const uint32_t alpha = Bpp == 4 ? v & 0xFF000000u : 0xFF000000u;
            const uint32_t bgra = (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF) | alpha;
            std::memcpy(o + size_t{x} * 4, &bgra, 4);
        }
        prev = row;
    }
}

// Scratch for a picture's inflated rows. Megabytes of it are mapped so that the kernel may
// back them with huge pages: a fresh process takes a fault for every 4 KiB it touches
// otherwise, a few milliseconds for one large picture.
class RowBuffer {
  public:
    explicit RowBuffer(size_t size) {
        constexpr size_t kHuge = size_t{2} << 20;
        if (size >= kHuge) {
            mapped_ = (size + kHuge - 1) / kHuge * kHuge + kHuge;
            void* p =
                mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p != MAP_FAILED) {
                base_ = static_cast<uint8_t*>(p);
                data_ = base_ + (kHuge - reinterpret_cast<uintptr_t>(base_) % kHuge) % kHuge;
                madvise(data_, mapped_ - kHuge, MADV_HUGEPAGE);  // only a hint
                return;
            }
        }
        small_ = std::make_unique_for_overwrite<uint8_t[]>(size);
        data_ = small_.get();
    }
    ~RowBuffer() {
        if (base_ != nullptr) munmap(base_, mapped_);
    }
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;
    uint8_t* data() const { return data_; }

  private:
    uint8_t* base_ = nullptr;
    size_t mapped_ = 0;
    std::unique_ptr<uint8_t[]> small_;
    uint8_t* data_ = nullptr;
};

enum class PlainPng { decoded, refused, not_plain };

constexpr size_t kWalkAsideBytes = 64 << 10;

// Most pictures are 8-bit RGB or RGBA PNGs, not interlaced, with no chunk that changes
// their colours: those are decoded here, with libdeflate, at about twice libpng's speed,
// to the pixels libpng gives. Anything else, or anything this reader doubts (a bad check
// sum, too much or too little data, a filter it does not know, a DEFLATE block or symbol
// zlib might not take), is left to libpng, whose answer stands: `not_plain`, with `target`
// not yet called.
template <typename Target>
PlainPng decode_plain_png(const std::vector<uint8_t>& bytes, Target& target, bool* too_large) {
    static constexpr uint32_t kSrgbGamma = 45455;  // 1 / 2.2, as a gAMA chunk holds it
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0)
        return PlainPng::not_plain;
    uint32_t width = 0, height = 0;
    int bpp = 0;
    std::vector<std::pair<const uint8_t*, size_t>> idat;
    bool idat_ended = false;
    bool ended = false;
    for (size_t pos = 8; !ended;) {
        if (bytes.size() - pos < 12) return PlainPng::not_plain;
        const uint32_t len = be32(&bytes[pos]);
        if (len > 0x7FFFFFFFu || bytes.size() - pos - 12 < len) return PlainPng::not_plain;
        const uint8_t* type = &bytes[pos + 4];
        const uint8_t* data = type + 4;
        if (libdeflate_crc32(0, type, size_t{len} + 4) != be32(data + len))
            return PlainPng::not_plain;
        auto is = [&](const char* name) { return std::memcmp(type, name, 4) == 0; };
        if (pos == 8) {
            // 8-bit, RGB (2) or RGBA (6), compression 0, filters 0, not interlaced
            if (!is("IHDR") || len != 13 || data[8] != 8 || (data[9] != 2 && data[9] != 6) ||
                data[10] != 0 || data[11] != 0 || data[12] != 0)
                return PlainPng::not_plain;
            width = be32(data);
            height = be32(data + 4);
            if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
                return PlainPng::not_plain;
            bpp = data[9] == 6 ? 4 : 3;
        } else if (is("IDAT")) {
            if (idat_ended) return PlainPng::not_plain;
            idat.emplace_back(data, len);
        } else if (is("IEND")) {
            if (len != 0 || idat.empty()) return PlainPng::not_plain;
            ended = true;
        } else if (is("tEXt") || is("zTXt") || is("iTXt") || is("tIME") || is("pHYs") ||
                   is("bKGD") || is("sRGB") ||
                   (is("gAMA") && len == 4 && be32(data) == kSrgbGamma)) {
            // Notes, and colour chunks that say the pixels are sRGB as they are.
            idat_ended = !idat.empty();
        } else {
            return PlainPng::not_plain;  // other colour spaces, transparency, palette, unknown
        }
        pos += size_t{len} + 12;
    }
    if (too_large_for_engine(width, height)) {
        if (too_large != nullptr) *too_large = true;
        return PlainPng::refused;
    }
    // libpng inflates with the window the stream's header declares; one smaller than zlib's
    // largest is left to it, lest a stream that reaches further back decode here alone.
    if (idat[0].second < 2 || idat[0].first[0] >> 4 != 7) return PlainPng::not_plain;
    std::vector<uint8_t> joined;
    const uint8_t* code = idat[0].first;
    size_t code_size = idat[0].second;
    if (idat.size() > 1) {
        size_t total = 0;
        for (const auto& chunk : idat)
            total += chunk.second;
        joined.reserve(total);
        for (const auto& [p, n] : idat)
            joined.insert(joined.end(), p, p + n);
        code = joined.data();
        code_size = joined.size();
    }
    const size_t raw_size = (size_t{width} * bpp + 1) * height;
    const RowBuffer raw_rows(raw_size + 4);  // room for reading 4 bytes at a time
    uint8_t* raw = raw_rows.data();
    // libdeflate takes some streams zlib refuses; those are zlib's to judge. The walk that
    // finds them takes about as long as inflating, so a large stream's runs beside it.
    bool strict = false;
    auto walk = [&] { strict = deflate_stream_is_strict(code + 2, code_size - 2); };
    TaskGroup walker;  // joined on every way out
    if (code_size < kWalkAsideBytes || !walker.start(walk)) walk();
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (inflater == nullptr) return PlainPng::not_plain;
    size_t code_used = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(inflater, code, code_size, raw,
                                                                   raw_size, &code_used, nullptr);
    libdeflate_free_decompressor(inflater);
    walker.wait();
    if (result != LIBDEFLATE_SUCCESS || code_used != code_size || !strict)
        return PlainPng::not_plain;
    const size_t row_size = size_t{width} * bpp + 1;
    for (size_t y = 0; y < height; ++y)
        if (raw[row_size * y] > 4) return PlainPng::not_plain;
    uint8_t* pixels = target(static_cast<int>(width), static_cast<int>(height));
    if (pixels == nullptr) return PlainPng::refused;
    if (bpp == 4)
        unfilter_to_bgra<4>(raw, width, height, pixels);
    else
        unfilter_to_bgra<3>(raw, width, height, pixels);
    return PlainPng::decoded;
}

// Whether a chunk before the first IDAT runs past the end of the file. libpng allocates and
// clears what a text or unknown chunk's header claims before it finds the file too short,
// so a file of a hundred bytes could cost it gigabytes before it refuses the file, as it
// refuses every file cut short before its pixel data.
bool cut_before_data(const std::vector<uint8_t>& bytes) {
    for (size_t pos = 8; bytes.size() >= pos + 8;) {
        if (std::memcmp(&bytes[pos + 4], "IDAT", 4) == 0) return false;
        const uint64_t end = pos + 12 + uint64_t{be32(&bytes[pos])};
        if (end > bytes.size()) return true;
        pos = end;
    }
    return false;
}

// Decodes the PNG file at `path` into the buffer `target(width, height)` gives (null: refused).
template <typename Target>
bool read_png(std::string_view path, Target target, bool* too_large) {
    if (too_large != nullptr) *too_large = false;
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, bytes)) return false;
    switch (decode_plain_png(bytes, target, too_large)) {
        case PlainPng::decoded:
            return true;
        case PlainPng::refused:
            return false;
        case PlainPng::not_plain:
            break;
    }
    if (cut_before_data(bytes)) return false;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return false;
    // A few hundred bytes of header can ask for gigabytes of pixels.
    if (too_large_for_engine(png.width, png.height)) {
        png_image_free(&png);
        if (too_large != nullptr) *too_large = true;
        return false;
    }
    // A picture's samples, scaled to 8 bits, are its colours: libpng otherwise takes 16-bit
    // samples without a gamma chunk for linear light and brightens them on the way to 8 bits.
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    png.format = PNG_FORMAT_BGRA;
    uint8_t* pixels = target(static_cast<int>(png.width), static_cast<int>(png.height));
    if (pixels == nullptr) {
        png_image_free(&png);
        return false;
    }
    if (!png_image_finish_read(&png, nullptr, pixels, static_cast<png_int_32>(png.width * 4),
                               nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}

}  // namespace

int load_png_soft_image(std::string_view path, bool* too_large) {
    int image = -1;
    const bool ok = read_png(
        path,
        [&](int width, int height) -> uint8_t* {
            image = dxlib_make_soft_image(width, height);
            return image < 0 ? nullptr : dxlib_get_soft_image_pixels(image);
        },
        too_large);
    if (!ok && image >= 0) {
        dxlib_delete_soft_image(image);
        image = -1;
    }
    return image;
}

bool load_png_pixels(std::string_view path, std::vector<uint8_t>& pixels, int& width, int& height,
                     bool* too_large) {
    return read_png(
        path,
        [&](int w, int h) -> uint8_t* {
            if (w < 1 || h < 1) return nullptr;
            width = w;
            height = h;
            pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
            return pixels.data();
        },
        too_large);
}

}  // namespace vesk
