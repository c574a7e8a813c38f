#include "data/packed_image.h"

#include <algorithm>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/soft_image.h"
#include "script/records.h"

namespace vesk {

namespace {

// Matches and literal runs are copied in whole chunks that may write a little past their
// end; while the output has this much room behind it no write needs a check. The last
// items of a picture go through the checked decoder instead.
constexpr size_t kLzSlack = 4096 + 64;
// Most output one LZ code byte can stand for (a 3-byte long match of 4096, plus flags).
constexpr uint64_t kLzMaxRatio = 1366;
// Most output one run-length code byte can stand for (a 2 + 4 byte run of 8192 units).
constexpr uint64_t kRunMaxRatio = 5462;

// A match as a byte-by-byte copy would make it (a distance shorter than the length repeats
// what was just written), done in chunks; writes up to 15 bytes past the match.
inline void copy_match_fast(uint8_t* d, size_t dist, size_t len) {
    const uint8_t* s = d - dist;
    if (dist >= 16) {
        size_t k = 0;
        do {
            std::memcpy(d + k, s + k, 16);
            k += 16;
        } while (k < len);
        return;
    }
    if (dist >= 8) {
        size_t k = 0;
        do {
            std::memcpy(d + k, s + k, 8);
            k += 8;
        } while (k < len);
        return;
    }
    for (size_t k = 0; k < 8; ++k)
        d[k] = s[k];
    // Past the first 8 bytes the pattern repeats at a multiple of the distance that is >= 8.
    const size_t period = dist * ((8 + dist - 1) / dist);
    for (size_t k = 8; k < len; k += 8)
        std::memcpy(d + k, d + k - period, 8);
}

struct LzState {
    size_t in = 0;
    size_t o = 0;
    unsigned flag = 0;
    int bits = 8;
};

enum LzResult { lz_done, lz_paused, lz_bad };

// Decodes items until the output reaches `target`. The unchecked variant stops (lz_paused)
// once the output passes `pause_at`, where less than kLzSlack bytes of room remain; the
// checked variant drops every byte past the target and needs no room.
template <bool kChecked>
LzResult lz_decode(const uint8_t* code, size_t size, uint8_t* out, size_t target, size_t pause_at,
                   LzState& st) {
    size_t in = st.in;
    size_t o = st.o;
    unsigned flag = st.flag;
    int bits = st.bits;
    LzResult result = lz_done;
    while (o < target) {
        if (!kChecked && o >= pause_at) {
            result = lz_paused;
            break;
        }
        if (bits == 8) {
            if (in >= size) return lz_bad;
            flag = code[in++];
            bits = 0;
        }
        if (in >= size) return lz_bad;
        const unsigned b = code[in++];
        size_t dist = 0;
        size_t len = 0;
        if ((flag & 0x80) == 0) {
            out[o++] = static_cast<uint8_t>(b);
        } else if (b < 0x80) {
            if ((b & 3) == 3) {
                const size_t n = (b >> 2) + 9;
                if (n > size - in) return lz_bad;
                if (kChecked) {
                    std::memcpy(out + o, code + in, std::min(n, target - o));
                } else if (size - in >= 40) {
                    std::memcpy(out + o, code + in, 40);
                } else {
                    std::memcpy(out + o, code + in, n);
                }
                in += n;
                o += n;
            } else {
                len = (b & 3) + 2;
                dist = (b >> 2) + 1;
            }
        } else if (b < 0xC0) {
            if (in >= size) return lz_bad;
            const unsigned b2 = code[in++];
            dist = (((b & 0x3F) << 4) | (b2 >> 4)) + 1;
            len = (b2 & 0x0F) + 3;
        } else {
            if (size - in < 2) return lz_bad;
            const unsigned b2 = code[in];
            const unsigned b3 = code[in + 1];
            in += 2;
            dist = (((b & 0x3F) << 8) | b2) + 1;
            len = b3 == 0xFF ? 4096 : b3 == 0xFE ? 1024 : b3 == 0xFD ? 256 : b3 + 3;
        }
        if (len != 0) {
            if (dist > o) return lz_bad;
            if (kChecked) {
                const size_t n = std::min(len, target - o);
                for (size_t k = 0; k < n; ++k)
                    out[o + k] = out[o + k - dist];
            } else {
                copy_match_fast(out + o, dist, len);
            }
            o += len;
        }
        flag <<= 1;
        ++bits;
    }
    st = LzState{in, o, flag, bits};
    return result;
}

// `out` holds `capacity` bytes, at least `target`.
bool lz_stage(const uint8_t* code, size_t size, uint8_t* out, size_t target, size_t capacity) {
    LzState st;
    const size_t pause_at = capacity > kLzSlack ? capacity - kLzSlack : 0;
    LzResult r = lz_decode<false>(code, size, out, target, pause_at, st);
    if (r == lz_paused) r = lz_decode<true>(code, size, out, target, target, st);
    return r == lz_done;
}

bool run_length_decode(const uint8_t* in, size_t size, uint8_t* out, size_t target) {
    size_t i = 0;
    size_t o = 0;
    while (o < target) {
        if (i >= size) return false;
        const unsigned b = in[i++];
        if (b < 0x80) {
            const size_t n = std::min<size_t>(b + 1, target - o);
            if (n > size - i) return false;
            std::memcpy(out + o, in + i, n);
            i += n;
            o += n;
            continue;
        }
        if (i >= size) return false;
        const size_t unit = ((b >> 5) & 3) + 1;
        const size_t count = (((b & 0x1F) << 8) | in[i++]) + 1;
        if (unit > size - i) return false;
        const size_t n = std::min(count, (target - o) / unit);
        const uint8_t* v = in + i;
        i += unit;
        if (unit == 1) {
            std::memset(out + o, v[0], n);
        } else {
            for (size_t k = 0; k < n; ++k)
                std::memcpy(out + o + k * unit, v, unit);
        }
        o += n * unit;
    }
    return true;
}

// Four byte lanes summed at once, without carries between them.
void delta_decode(uint8_t* p, size_t size) {
    size_t k = 0;
    uint32_t run = 0;
#if defined(__SSE2__)
    __m128i last = _mm_setzero_si128();  // the previous pixel in every lane
    for (; k + 16 <= size; k += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi8(x, last);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + k), x);
        last = _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 3, 3));
    }
    run = static_cast<uint32_t>(_mm_cvtsi128_si32(last));
#endif
    for (; k + 4 <= size; k += 4) {
        uint32_t v;
        std::memcpy(&v, p + k, 4);
        run = ((run & 0x7F7F7F7Fu) + (v & 0x7F7F7F7Fu)) ^ ((run ^ v) & 0x80808080u);
        std::memcpy(p + k, &run, 4);
    }
}

// Soft image made from a header and its code, or -1.
int decode_to_soft_image(const uint8_t* header, const uint8_t* code, size_t code_size) {
    int width = 0;
    int height = 0;
    if (!read_packed_header(header, width, height)) return -1;
    const int image = dxlib_make_soft_image(width, height);
    if (image < 0) return -1;
    if (!decode_packed_pixels(header, code, code_size, dxlib_get_soft_image_pixels(image))) {
        dxlib_delete_soft_image(image);
        return -1;
    }
    return image;
}

}  // namespace

bool read_packed_header(const uint8_t* header, int& width, int& height) {
    const uint64_t p = load_u32(header + 4);
    const uint64_t m = load_u32(header + 8);
    width = load_u16(header + 12);
    height = load_u16(header + 14);
    if (header[3] != 4 || width < 1 || height < 1 || width > kMaxImageSide ||
        height > kMaxImageSide)
        return false;
    const uint64_t total = static_cast<uint64_t>(width) * height * 4;
    const bool run_length = (header[2] & kPackedRunLength) != 0;
    const uint64_t lz_target = run_length ? m : total;
    // Sizes no code could reach are refused before anything is allocated. Run-length code
    // takes at most 3 bytes a pixel byte (one-byte runs of count 1), plus a last literal
    // of up to 129 bytes cut at the end.
    return total <= kMaxPackedPixelBytes && lz_target <= 3 * total + 129 &&
           lz_target <= p * kLzMaxRatio + 4096 &&
           (!run_length || total <= lz_target * kRunMaxRatio + 8192);
}

bool decode_packed_pixels(const uint8_t* header, const uint8_t* code, size_t code_size,
                          uint8_t* pixels) {
    int width = 0;
    int height = 0;
    if (!read_packed_header(header, width, height)) return false;
    const size_t total = static_cast<size_t>(width) * height * 4;
    code_size = std::min<size_t>(code_size, load_u32(header + 4));
    if (header[2] & kPackedRunLength) {
        const size_t m = load_u32(header + 8);
        auto lz = std::make_unique_for_overwrite<uint8_t[]>(m + kLzSlack);
        if (!lz_stage(code, code_size, lz.get(), m, m + kLzSlack) ||
            !run_length_decode(lz.get(), m, pixels, total))
            return false;
    } else if (!lz_stage(code, code_size, pixels, total, total)) {
        return false;
    }
    if (header[2] & kPackedDelta) delta_decode(pixels, total);
    return true;
}

int decode_packed_image(const uint8_t* data, size_t size) {
    if (size < kPackedHeaderSize) return -1;
    const uint32_t p = load_u32(data + 4);
    if (p > size - kPackedHeaderSize) return -1;
    return decode_to_soft_image(data, data + kPackedHeaderSize, p);
}

int decode_packed_image(File& stream) {
    uint8_t header[kPackedHeaderSize];
    stream.read_exact(header, sizeof header);
    const uint32_t p = load_u32(header + 4);
    // A length past the end of the file would fail the exact read anyway; fail before
    // allocating it.
    if (static_cast<int64_t>(p) > stream.size() - stream.position())
        throw ReadError("packed picture ends early");
    auto code = std::make_unique_for_overwrite<uint8_t[]>(p);
    stream.read_exact(code.get(), p);
    return decode_to_soft_image(header, code.get(), p);
}

// ---- encoder ----

namespace {

class LzWriter {
  public:
    std::vector<uint8_t> out;

    void literal(uint8_t b) {
        begin_item(false);
        out.push_back(b);
    }
    void literal_run(const uint8_t* p, size_t n) {  // 9-40 bytes
        begin_item(true);
        out.push_back(static_cast<uint8_t>(((n - 9) << 2) | 3));
        out.insert(out.end(), p, p + n);
    }
    void match(size_t dist, size_t len) {
        begin_item(true);
        const size_t d = dist - 1;
        if (len <= 4 && dist <= 32) {
            out.push_back(static_cast<uint8_t>((d << 2) | (len - 2)));
        } else if (len <= 18 && dist <= 1024) {
            out.push_back(static_cast<uint8_t>(0x80 | (d >> 4)));
            out.push_back(static_cast<uint8_t>(((d & 0x0F) << 4) | (len - 3)));
        } else {
            out.push_back(static_cast<uint8_t>(0xC0 | (d >> 8)));
            out.push_back(static_cast<uint8_t>(d & 0xFF));
            out.push_back(len == 4096   ? 0xFF
                          : len == 1024 ? 0xFE
                          : len == 256  ? 0xFD
                                        : static_cast<uint8_t>(len - 3));
        }
    }
    void literals(const uint8_t* p, size_t n) {
        while (n >= 9) {
            size_t take = std::min<size_t>(n, 40);
            if (n - take > 0 && n - take < 9 && n >= 18) take = n - 9;  // keep the tail a run
            literal_run(p, take);
            p += take;
            n -= take;
        }
        for (size_t k = 0; k < n; ++k)
            literal(p[k]);
    }

  private:
    size_t flag_at = 0;
    int bits = 8;
    void begin_item(bool code) {
        if (bits == 8) {
            flag_at = out.size();
            out.push_back(0);
            bits = 0;
        }
        if (code) out[flag_at] |= static_cast<uint8_t>(0x80 >> bits);
        ++bits;
    }
};

// Lengths a match can be written with: 2-255, 256, 1024 and 4096.
size_t usable_length(size_t len) {
    if (len >= 4096) return 4096;
    if (len >= 1024) return 1024;
    if (len >= 256) return 256;
    return len;
}

std::vector<uint8_t> run_length_encode(const uint8_t* d, size_t n) {
    std::vector<uint8_t> out;
    size_t lit_start = 0;
    auto flush = [&](size_t end) {
        while (lit_start < end) {
            const size_t take = std::min<size_t>(end - lit_start, 128);
            out.push_back(static_cast<uint8_t>(take - 1));
            out.insert(out.end(), d + lit_start, d + lit_start + take);
            lit_start += take;
        }
    };
    size_t i = 0;
    while (i < n) {
        size_t best_unit = 0;
        size_t best_count = 0;
        for (size_t unit = 1; unit <= 4 && i + 2 * unit <= n; ++unit) {
            size_t k = unit;
            const size_t limit = std::min(n - i, unit * 8192);
            while (k < limit && d[i + k] == d[i + k - unit])
                ++k;
            const size_t count = k / unit;
            if (count >= 2 && count * unit >= unit + 4 && count * unit > best_count * best_unit) {
                best_unit = unit;
                best_count = count;
            }
        }
        if (best_unit == 0) {
            ++i;
            continue;
        }
        flush(i);
        const size_t c = best_count - 1;
        out.push_back(static_cast<uint8_t>(0x80 | ((best_unit - 1) << 5) | (c >> 8)));
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.insert(out.end(), d + i, d + i + best_unit);
        i += best_count * best_unit;
        lit_start = i;
    }
    flush(n);
    return out;
}

std::vector<uint8_t> pack(const uint8_t* pixels, int width, int height, int stages) {
    const size_t total = static_cast<size_t>(width) * height * 4;
    std::vector<uint8_t> data(pixels, pixels + total);
    if (stages & kPackedDelta) {
        for (size_t k = total; k-- > 4;)
            data[k] = static_cast<uint8_t>(data[k] - data[k - 4]);
    }
    uint32_t m = 0;
    if (stages & kPackedRunLength) {
        data = run_length_encode(data.data(), data.size());
        m = static_cast<uint32_t>(data.size());
    }
    std::vector<uint8_t> code = encode_lz(data.data(), data.size());
    std::vector<uint8_t> out(kPackedHeaderSize + code.size(), 0);
    out[2] = static_cast<uint8_t>(stages & (kPackedDelta | kPackedRunLength));
    out[3] = 4;
    store_u32(out.data() + 4, static_cast<uint32_t>(code.size()));
    store_u32(out.data() + 8, m);
    out[12] = static_cast<uint8_t>(width);
    out[13] = static_cast<uint8_t>(width >> 8);
    out[14] = static_cast<uint8_t>(height);
    out[15] = static_cast<uint8_t>(height >> 8);
    if (!code.empty()) std::memcpy(out.data() + kPackedHeaderSize, code.data(), code.size());
    return out;
}

}  // namespace

std::vector<uint8_t> encode_lz(const uint8_t* d, size_t n) {
    constexpr size_t kWindow = 16384;
    constexpr int kMaxChain = 48;
    // Small inputs get a small table: its clearing would cost more than the matching.
    int hash_bits = 8;
    while (hash_bits < 16 && (size_t{1} << hash_bits) < n)
        ++hash_bits;
    std::vector<int32_t> head(size_t{1} << hash_bits, -1);
    std::vector<int32_t> prev(n, -1);
    auto hash = [&](size_t i) {
        const uint32_t v = d[i] | d[i + 1] << 8 | d[i + 2] << 16;
        return (v * 2654435761u) >> (32 - hash_bits);
    };
    auto insert = [&](size_t i) {
        if (i + 3 > n) return;
        const uint32_t h = hash(i);
        prev[i] = head[h];
        head[h] = static_cast<int32_t>(i);
    };

    LzWriter w;
    w.out.reserve(n / 2 + 16);
    size_t lit_start = 0;
    size_t i = 0;
    while (i < n) {
        size_t best_len = 0;
        size_t best_dist = 0;
        const size_t max_len = std::min<size_t>(n - i, 4096);
        if (i + 3 <= n) {
            int32_t cand = head[hash(i)];
            for (int chain = 0; cand >= 0 && chain < kMaxChain; ++chain, cand = prev[cand]) {
                const size_t dist = i - static_cast<size_t>(cand);
                if (dist > kWindow) break;
                if (best_len < max_len && d[cand + best_len] != d[i + best_len]) continue;
                size_t len = 0;
                while (len < max_len && d[cand + len] == d[i + len])
                    ++len;
                if (len > best_len) {
                    best_len = len;
                    best_dist = dist;
                    if (len == max_len) break;
                }
            }
        }
        if (best_len < 3) {
            best_len = 0;
            for (size_t dist = 1; dist <= 32 && dist <= i && n - i >= 2; ++dist) {
                if (d[i - dist] == d[i] && d[i - dist + 1] == d[i + 1]) {
                    best_len = 2;
                    best_dist = dist;
                    break;
                }
            }
        }
        // A length-3 match far away costs as much as the literals it replaces.
        if (best_len == 3 && best_dist > 1024) best_len = 0;
        if (best_len < 2) {
            insert(i);
            ++i;
            continue;
        }
        w.literals(d + lit_start, i - lit_start);
        const size_t len = usable_length(best_len);
        w.match(best_dist, len);
        for (size_t k = 0; k < len; ++k)
            insert(i + k);
        i += len;
        lit_start = i;
    }
    w.literals(d + lit_start, n - lit_start);
    return std::move(w.out);
}

std::vector<uint8_t> encode_packed_image(const uint8_t* pixels, int width, int height, int stages) {
    if (stages >= 0) return pack(pixels, width, height, stages);
    // The run-length stage costs the decoder a pass of its own: it is used only when it
    // saves a sixteenth of the size.
    std::vector<uint8_t> best;
    for (int s : {0, int{kPackedDelta}}) {
        std::vector<uint8_t> packed = pack(pixels, width, height, s);
        if (best.empty() || packed.size() < best.size()) best = std::move(packed);
    }
    for (int s : {int{kPackedRunLength}, kPackedDelta | kPackedRunLength}) {
        std::vector<uint8_t> packed = pack(pixels, width, height, s);
        if (packed.size() + packed.size() / 16 < best.size()) best = std::move(packed);
    }
    return best;
}

int save_soft_image_as_bmp(std::string_view path, int soft_image) {
    int width = 0;
    int height = 0;
    if (dxlib_get_soft_image_size(soft_image, &width, &height) < 0 ||
        dxlib_get_soft_image_format(soft_image) != static_cast<int>(PixelFormat::bgra))
        return -1;
    const uint8_t* pixels = dxlib_get_soft_image_pixels(soft_image);
    const size_t row = static_cast<size_t>(width) * 4;
    const size_t image_size = row * height;
    std::vector<uint8_t> bmp(54 + image_size, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    store_u32(&bmp[2], static_cast<uint32_t>(bmp.size()));
    store_u32(&bmp[10], 54);
    store_u32(&bmp[14], 40);
    store_u32(&bmp[18], static_cast<uint32_t>(width));
    store_u32(&bmp[22], static_cast<uint32_t>(height));  // positive: rows bottom-up
    bmp[26] = 1;                                         // planes
    bmp[28] = 32;                                        // bits a pixel
    store_u32(&bmp[34], static_cast<uint32_t>(image_size));
    for (int y = 0; y < height; ++y)
        std::memcpy(&bmp[54 + row * (height - 1 - y)], pixels + row * y, row);
    return write_file_atomic(path, bmp.data(), bmp.size()) ? 0 : -1;
}

}  // namespace vesk
