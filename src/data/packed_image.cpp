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
#include "platform/workers.h"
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

constexpr size_t kWindow = 16384;  // farthest a match reaches back
constexpr size_t kMaxMatch = 4096;
// What each code costs, in quarter bits with its flag bit. A literal is put at a little over
// 8 bits: most sit in literal runs, where the flag and the run byte are shared by up to 40.
constexpr int kLiteralCost = 34;
constexpr int kShortCost = 36;  // length 2-4, distance up to 32
constexpr int kMidCost = 68;    // length 3-18, distance up to 1024
constexpr int kLongCost = 100;  // length 3-255, 256, 1024 or 4096
// Candidates followed down a hash chain, and the length at which the search stops.
constexpr int kMaxChain = 32;
constexpr size_t kGoodLength = 64;

// The code of long inputs is made in pieces of this many bytes, each apart from the others
// (on threads of their own when there are workers) with matches that reach back into the
// piece before. Every piece but the last ends in a complete group of eight items, so their
// code joins into one stream; the pieces do not depend on the number of threads.
constexpr size_t kLzPiece = 256 * 1024;
// A piece's last bytes, written as literals in as many items as complete its last group.
constexpr size_t kPieceTail = 24;

class LzWriter {
  public:
    // Room for `head` bytes before the code and for the worst case of the code: every byte
    // a literal, one flag byte for eight. Pages the code does not reach are never touched.
    LzWriter(size_t n, size_t head)
        : out_(std::make_unique_for_overwrite<uint8_t[]>(head + n + n / 8 + 16)),
          p_(out_.get() + head) {}

    void literals(const uint8_t* s, size_t n) {
        while (n >= 9) {
            size_t take = std::min<size_t>(n, 40);
            if (n - take > 0 && n - take < 9 && n >= 18) take = n - 9;  // keep the tail a run
            begin_item(true);
            *p_++ = static_cast<uint8_t>(((take - 9) << 2) | 3);
            std::memcpy(p_, s, take);
            p_ += take;
            s += take;
            n -= take;
        }
        for (size_t k = 0; k < n; ++k) {
            begin_item(false);
            *p_++ = s[k];
        }
    }
    // The cheapest code for the pair; the length must be one that code can write.
    void match(size_t dist, size_t len) {
        begin_item(true);
        const size_t d = dist - 1;
        if (len <= 4 && dist <= 32) {
            *p_++ = static_cast<uint8_t>((d << 2) | (len - 2));
        } else if (len <= 18 && dist <= 1024) {
            *p_++ = static_cast<uint8_t>(0x80 | (d >> 4));
            *p_++ = static_cast<uint8_t>(((d & 0x0F) << 4) | (len - 3));
        } else {
            *p_++ = static_cast<uint8_t>(0xC0 | (d >> 8));
            *p_++ = static_cast<uint8_t>(d & 0xFF);
            *p_++ = len == 4096   ? 0xFF
                    : len == 1024 ? 0xFE
                    : len == 256  ? 0xFD
                                  : static_cast<uint8_t>(len - 3);
        }
    }
    // The kPieceTail bytes from s as literals in the items that complete the open group, or
    // as a group of their own.
    void literals_closing_group(const uint8_t* s) {
        const size_t singles = bits_ == 8 ? 7 : 7 - static_cast<size_t>(bits_);
        for (size_t k = 0; k < singles; ++k) {
            begin_item(false);
            *p_++ = s[k];
        }
        const size_t run = kPieceTail - singles;  // 17-24
        begin_item(true);
        *p_++ = static_cast<uint8_t>(((run - 9) << 2) | 3);
        std::memcpy(p_, s + singles, run);
        p_ += run;
    }
    // The head bytes (unset) and the code.
    std::vector<uint8_t> finish() const { return std::vector<uint8_t>(out_.get(), p_); }

  private:
    std::unique_ptr<uint8_t[]> out_;
    uint8_t* p_;
    uint8_t* flag_ = nullptr;
    int bits_ = 8;
    void begin_item(bool code) {
        if (bits_ == 8) {
            flag_ = p_++;
            *flag_ = 0;
            bits_ = 0;
        }
        if (code) *flag_ |= static_cast<uint8_t>(0x80 >> bits_);
        ++bits_;
    }
};

// Lengths a long match can be written with: 3-255, 256, 1024 and 4096.
size_t usable_length(size_t len) {
    if (len >= 4096) return 4096;
    if (len >= 1024) return 1024;
    if (len >= 256) return 256;
    return len;
}

// Equal bytes from the start of `a` and `b`, at most `max`.
inline size_t match_length(const uint8_t* a, const uint8_t* b, size_t max) {
    size_t len = 0;
    while (len + 8 <= max) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (x != y) return len + static_cast<size_t>(__builtin_ctzll(x ^ y)) / 8;
        len += 8;
    }
    while (len < max && a[len] == b[len])
        ++len;
    return len;
}

struct Match {
    size_t len = 0;  // as it will be written
    size_t dist = 0;
    int gain = 0;  // quarter bits saved against literals
};

// Keeps in `best` the code that saves most for `len` bytes found `dist` back (len >= 2).
inline void consider(size_t len, size_t dist, Match& best) {
    if (dist <= 32) {
        const size_t l = std::min<size_t>(len, 4);
        const int g = static_cast<int>(l) * kLiteralCost - kShortCost;
        if (g > best.gain) best = {l, dist, g};
    }
    if (len < 3) return;
    if (dist <= 1024) {
        const size_t l = std::min<size_t>(len, 18);
        const int g = static_cast<int>(l) * kLiteralCost - kMidCost;
        if (g > best.gain) best = {l, dist, g};
    }
    const size_t l = usable_length(len);
    const int g = static_cast<int>(l) * kLiteralCost - kLongCost;
    if (g > best.gain) best = {l, dist, g};
}

// Bit j set where the 32 bytes from `p` hold v (p[j] == v).
inline uint32_t equal_mask(const uint8_t* p, uint8_t v) {
#if defined(__SSE2__)
    const __m128i b = _mm_set1_epi8(static_cast<char>(v));
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, b))) |
           static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, b))) << 16;
#else
    uint32_t m = 0;
    for (int j = 0; j < 32; ++j)
        m |= static_cast<uint32_t>(p[j] == v) << j;
    return m;
#endif
}

inline uint64_t load_u64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Match finder over the window of the last 16384 bytes. Every distance up to 32 is tested
// directly (the one-byte code makes them worth most); the nearest earlier 4-byte and
// 3-byte repeats are kept in tables of their own; 6-byte repeats are chained, nearest
// first. Chaining shorter repeats would walk long chains of equal small values in noisy
// pictures for matches that save little.
class LzMatcher {
  public:
    LzMatcher(const uint8_t* d, size_t n) : d_(d), n_(n) {
        // Small inputs get small tables: clearing them would cost more than the matching.
        while (bits_ < 15 && (size_t{1} << bits_) < n)
            ++bits_;
        head_.assign(size_t{1} << bits_, kNone);
        near4_.assign(size_t{1} << bits_, kNone);
        near3_.assign(size_t{1} << bits_, kNone);
    }

    // Positions are added in order, each before a search from a later one. The last 7
    // bytes are never added: the tables hash 8-byte loads.
    void add(size_t i) {
        if (i + 8 > n_) return;
        const uint64_t v = load_u64(d_ + i);
        uint32_t& head = head_[hash(v << 16)];
        chain_[i & (kWindow - 1)] = head;
        head = static_cast<uint32_t>(i);
        near4_[hash(v << 32)] = static_cast<uint32_t>(i);
        near3_[hash(v << 40)] = static_cast<uint32_t>(i);
    }

    // The best match at i (gain 0 when none saves anything); adds i.
    Match find(size_t i) {
        Match best;
        const size_t max_len = std::min(n_ - i, kMaxMatch);
        const uint8_t* cur = d_ + i;
        if (i < 32 || max_len < 8) {
            for (size_t dist = 1; dist <= 32 && dist <= i; ++dist) {
                const size_t len = match_length(cur - dist, cur, max_len);
                if (len >= 2) consider(len, dist, best);
            }
            add(i);
            return best;
        }
        size_t longest = 0;  // the longest repeat seen, nearer than the candidates to come
        // Bit j of the masks: the bytes from position i - 32 + j repeat cur's first 2, 3, 4.
        const uint8_t* back = cur - 32;
        const uint32_t m2 = equal_mask(back, cur[0]) & equal_mask(back + 1, cur[1]);
        if (m2 != 0) {
            const uint32_t m3 = m2 & equal_mask(back + 2, cur[2]);
            const uint32_t m4 = m3 & equal_mask(back + 3, cur[3]);
            const uint32_t m = m4 != 0 ? m4 : m3 != 0 ? m3 : m2;
            const size_t dist = static_cast<size_t>(__builtin_clz(m)) + 1;  // the nearest
            longest = match_length(cur - dist, cur, m4 != 0 ? max_len : 4);
            consider(longest, dist, best);
        }
        const uint64_t v = load_u64(cur);
        uint32_t& head = head_[hash(v << 16)];
        uint32_t& near4 = near4_[hash(v << 32)];
        uint32_t& near3 = near3_[hash(v << 40)];
        if (longest < 4 && i - near4 <= kWindow &&
            load_u32(d_ + near4) == static_cast<uint32_t>(v)) {
            longest = 4 + match_length(d_ + near4 + 4, cur + 4, max_len - 4);
            consider(longest, i - near4, best);
        }
        if (longest < 3 && i - near3 <= 1024 && (load_u32(d_ + near3) & 0xFFFFFF) == (v & 0xFFFFFF))
            consider(3, i - near3, best);
        // A candidate no longer than a nearer one cannot beat it, so one is measured only
        // when it agrees one byte past the longest.
        const size_t good = std::min(max_len, kGoodLength);
        uint32_t cand = head;
        for (int depth = 0; depth < kMaxChain && longest < good; ++depth) {
            const size_t dist = i - cand;
            if (dist > kWindow) break;
            const uint8_t* c = d_ + cand;
            if (c[longest] == cur[longest] && load_u32(c) == static_cast<uint32_t>(v)) {
                const size_t len = 4 + match_length(c + 4, cur + 4, max_len - 4);
                if (len > longest) {
                    consider(len, dist, best);
                    longest = len;
                }
            }
            cand = chain_[cand & (kWindow - 1)];
        }
        chain_[i & (kWindow - 1)] = head;
        head = static_cast<uint32_t>(i);
        near4 = static_cast<uint32_t>(i);
        near3 = static_cast<uint32_t>(i);
        return best;
    }

  private:
    // Stands for no position: seen from any position it lies past the window.
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    const uint8_t* d_;
    size_t n_;
    int bits_ = 8;
    std::vector<uint32_t> head_;
    std::vector<uint32_t> near4_;
    std::vector<uint32_t> near3_;
    uint32_t chain_[kWindow];

    // The top bytes of v, hashed (callers shift out the bytes that do not count).
    uint32_t hash(uint64_t v) const {
        return static_cast<uint32_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    }
};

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

// LZ code for bytes [start, end) of d (one piece), after `head` bytes left for the caller.
std::vector<uint8_t> lz_piece(const uint8_t* d, size_t start, size_t end, bool last, size_t head) {
    const size_t n = last ? end : end - kPieceTail;  // matches stop here
    LzWriter w(end - start, head);
    auto matcher = std::make_unique<LzMatcher>(d, n);
    for (size_t p = start > kWindow ? start - kWindow : 0; p < start; ++p)
        matcher->add(p);
    size_t added = start;  // positions below this are in the matcher
    size_t lit_start = start;
    size_t i = start;
    while (i < n) {
        Match best = matcher->find(i);
        added = i + 1;
        if (best.gain <= 0) {
            ++i;
            continue;
        }
        // A better match one byte on is worth a literal first.
        while (best.len < kGoodLength && i + 1 < n) {
            const Match next = matcher->find(i + 1);
            added = i + 2;
            if (next.gain <= best.gain) break;
            best = next;
            ++i;
        }
        w.literals(d + lit_start, i - lit_start);
        w.match(best.dist, best.len);
        const size_t match_end = i + best.len;
        for (; added < match_end; ++added)
            matcher->add(added);
        i = match_end;
        lit_start = i;
    }
    w.literals(d + lit_start, n - lit_start);
    if (!last) w.literals_closing_group(d + n);
    return w.finish();
}

// LZ code for the n bytes from d, after `head` bytes left for the caller.
std::vector<uint8_t> lz_code(const uint8_t* d, size_t n, size_t head, int workers) {
    const size_t pieces = std::max<size_t>(1, (n + kLzPiece - 1) / kLzPiece);
    if (pieces == 1) return lz_piece(d, 0, n, true, head);
    std::vector<std::vector<uint8_t>> code(pieces);
    std::vector<uint8_t> out;
    out.reserve(head + n + n / 8 +
                16);  // the worst case; pages the code does not reach stay untouched
    run_in_order(
        pieces, workers,
        [&](size_t k) {
            code[k] = lz_piece(d, k * kLzPiece, std::min(n, (k + 1) * kLzPiece), k + 1 == pieces,
                               k == 0 ? head : 0);
        },
        [&](size_t k) {
            out.insert(out.end(), code[k].begin(), code[k].end());
            std::vector<uint8_t>().swap(code[k]);
        });
    return out;
}

// `scratch`, when given, holds the pixels and takes the delta stage in place of a copy.
std::vector<uint8_t> pack(const uint8_t* pixels, int width, int height, int stages, int workers,
                          std::vector<uint8_t>* scratch) {
    const size_t total = static_cast<size_t>(width) * height * 4;
    const uint8_t* data = pixels;
    size_t size = total;
    std::vector<uint8_t> staged;
    if (stages & kPackedDelta) {
        if (scratch == nullptr) {
            staged.assign(pixels, pixels + total);
            scratch = &staged;
        }
        uint8_t* d = scratch->data();
        for (size_t k = total; k-- > 4;)
            d[k] = static_cast<uint8_t>(d[k] - d[k - 4]);
        data = d;
    }
    if (stages & kPackedRunLength) {
        staged = run_length_encode(data, size);
        data = staged.data();
        size = staged.size();
    }
    std::vector<uint8_t> out = lz_code(data, size, kPackedHeaderSize, workers);
    std::fill_n(out.begin(), kPackedHeaderSize, 0);
    out[2] = static_cast<uint8_t>(stages & (kPackedDelta | kPackedRunLength));
    out[3] = 4;
    store_u32(out.data() + 4, static_cast<uint32_t>(out.size() - kPackedHeaderSize));
    store_u32(out.data() + 8, stages & kPackedRunLength ? static_cast<uint32_t>(size) : 0);
    out[12] = static_cast<uint8_t>(width);
    out[13] = static_cast<uint8_t>(width >> 8);
    out[14] = static_cast<uint8_t>(height);
    out[15] = static_cast<uint8_t>(height >> 8);
    return out;
}

// Pictures up to this many pixel bytes try every combination of stages whole; larger ones
// try them on bands of rows spread over the picture (a sixteenth of it) and pack once.
constexpr size_t kTrialWhole = 512 * 1024;
constexpr int kTrialBands = 8;

int choose_stages(const uint8_t* pixels, int width, int height, int workers) {
    const size_t row = static_cast<size_t>(width) * 4;
    const size_t total = row * height;
    int band_rows =
        static_cast<int>(std::max<size_t>(1, (total / 16 / kTrialBands + row - 1) / row));
    int bands = kTrialBands;
    if (total <= kTrialWhole || band_rows * kTrialBands >= height) {
        bands = 1;
        band_rows = height;
    }
    // One trial a band and delta stage: its LZ code size, then its run-length code.
    struct Trial {
        size_t staged = 0;
        size_t lz = 0;
        std::vector<uint8_t> runs;
        size_t runs_lz = 0;
    };
    std::vector<Trial> trials(2 * bands);
    run_in_order(
        trials.size(), workers,
        [&](size_t t) {
            const int b = static_cast<int>(t / 2);
            // The middle rows of each band of the picture.
            const int y = bands == 1 ? 0 : height * (2 * b + 1) / (2 * bands) - band_rows / 2;
            const uint8_t* p = pixels + row * y;
            std::vector<uint8_t> staged(p, p + row * band_rows);
            if (t % 2 == 1) {
                for (size_t k = staged.size(); k-- > 4;)
                    staged[k] = static_cast<uint8_t>(staged[k] - staged[k - 4]);
            }
            trials[t].staged = staged.size();
            trials[t].lz = lz_code(staged.data(), staged.size(), 0, 1).size();
            trials[t].runs = run_length_encode(staged.data(), staged.size());
        },
        [](size_t) {});
    size_t sizes[4] = {};  // LZ code for no stage, delta, run-length, both
    bool try_runs[2] = {};
    for (int delta = 0; delta < 2; ++delta) {
        size_t staged = 0;
        size_t runs = 0;
        for (int b = 0; b < bands; ++b) {
            const Trial& t = trials[2 * b + delta];
            sizes[delta] += t.lz;
            staged += t.staged;
            runs += t.runs.size();
        }
        // Run-length code that leaves the bytes nearly as they were cannot save a sixteenth.
        try_runs[delta] = runs + runs / 16 < staged;
        if (!try_runs[delta]) sizes[2 + delta] = SIZE_MAX / 2;
    }
    run_in_order(
        trials.size(), workers,
        [&](size_t t) {
            if (try_runs[t % 2])
                trials[t].runs_lz =
                    lz_code(trials[t].runs.data(), trials[t].runs.size(), 0, 1).size();
        },
        [&](size_t t) { sizes[2 + t % 2] += trials[t].runs_lz; });
    // The run-length stage costs the decoder a pass of its own: it is used only when it
    // saves a sixteenth of the size.
    const int stages[] = {0, kPackedDelta, kPackedRunLength, kPackedDelta | kPackedRunLength};
    int best = sizes[1] < sizes[0] ? 1 : 0;
    for (int s : {2, 3})
        if (sizes[s] + sizes[s] / 16 < sizes[best]) best = s;
    return stages[best];
}

}  // namespace

std::vector<uint8_t> encode_lz(const uint8_t* d, size_t n) {
    return lz_code(d, n, 0, 1);
}

std::vector<uint8_t> encode_packed_image(const uint8_t* pixels, int width, int height, int stages,
                                         int workers) {
    if (stages < 0) stages = choose_stages(pixels, width, height, workers);
    return pack(pixels, width, height, stages, workers, nullptr);
}

std::vector<uint8_t> encode_packed_image(std::vector<uint8_t>&& pixels, int width, int height,
                                         int stages, int workers) {
    if (stages < 0) stages = choose_stages(pixels.data(), width, height, workers);
    return pack(pixels.data(), width, height, stages, workers, &pixels);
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
