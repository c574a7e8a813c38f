#include "platform/blend_rows.h"

// GCC 12's 512-bit intrinsics pass a register left undefined on purpose, which its own
// uninitialised-value warnings then report where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cstddef>

namespace vesk {

namespace {

inline uint32_t div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// One pixel: d = s x m + b x (1 - alpha(s) x m), s premultiplied.
inline uint32_t blend_pixel(uint32_t s, uint32_t b, uint32_t m) {
    uint32_t a = div255((s >> 24) * m);
    uint32_t inv = 255 - a;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sc = div255(((s >> shift) & 0xFF) * m);
        uint32_t bc = div255(((b >> shift) & 0xFF) * inv);
        out |= (sc + bc) << shift;
    }
    return out;
}

// (x + 128) x 257 >> 16 is the same rounding as div255 for every product of two bytes.
__attribute__((target("avx2"))) inline __m256i div255_epu16(__m256i x) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// Eight pixels of one half (four pixels, two per 128-bit lane) widened to 16 bits. An
// opaque source's alpha after scaling is m itself.
template <bool kOpaque>
__attribute__((target("avx2"))) inline __m256i blend_half(__m256i s, __m256i b, __m256i m,
                                                          __m256i alpha_shuffle, bool scale) {
    if (scale) s = div255_epu16(_mm256_mullo_epi16(s, m));
    __m256i a = kOpaque ? m : _mm256_shuffle_epi8(s, alpha_shuffle);
    __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    return _mm256_add_epi16(s, div255_epu16(_mm256_mullo_epi16(b, inv)));
}

// How much of the source each pixel takes: one opacity, or that of a rule mask's level.
struct Coverage {
    int opacity = 255;
    const uint8_t* mask = nullptr;
    int mask_stride = 0;
    int border = 0;  // -1 to 255
    int steps = 1;   // 1 to 256
};

// The vector form of rule_coverage for eight levels, as 32-bit words: t x 255 / steps as
// t x ceil(255 x 65536 / steps) >> 16, with t first capped at steps (which gives 255). Exact:
// the product overshoots t x 255 / steps by less than t / 65536 < 1 / steps, and a quotient
// that is no integer lies at least 1 / steps below the next one.
struct RuleVectors {
    __m256i border, steps, reciprocal, opacity;
    bool fade;  // an opacity below 255
};

__attribute__((target("avx2"))) inline __m256i rule_coverage8(const uint8_t* levels,
                                                              const RuleVectors& e) {
    const __m256i v =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(levels)));
    const __m256i t = _mm256_min_epi32(
        _mm256_max_epi32(_mm256_sub_epi32(v, e.border), _mm256_setzero_si256()), e.steps);
    __m256i a = _mm256_min_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(t, e.reciprocal), 16),
                                 _mm256_set1_epi32(255));
    // Products below 65536 stay in the low word of each 32-bit lane.
    if (e.fade) a = div255_epu16(_mm256_mullo_epi16(a, e.opacity));
    return a;
}

// A picture far larger than the caches (a transition's frame) comes from memory: its rows
// are asked for ahead of the blend, and written straight to memory when they lie on whole
// cache lines, which then need not be read first.
bool large(const BlendRows& r) {
    return int64_t{r.w} * r.h >= int64_t{1} << 18;
}

bool streams(const BlendRows& r) {
    return large(r) && reinterpret_cast<uintptr_t>(r.dst) % 64 == 0 && r.dst_stride % 16 == 0;
}

// Asks for the memory 2 KiB past `p`. Only a hint, which never faults: the address is
// reckoned as a number and may lie past the picture.
inline void read_ahead(const void* p) {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + 2048), _MM_HINT_T0);
}

template <bool kRule, bool kOpaque>
__attribute__((target("avx2"))) void blend_avx2(const BlendRows& r, const Coverage& c) {
    const __m256i zero = _mm256_setzero_si256();
    // Copies each pixel's alpha word (bytes 6-7 and 14-15) over its four words.
    const __m256i alpha_shuffle =
        _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7,
                         6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    const __m256i alpha_bits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i forced = kOpaque ? alpha_bits : zero;
    const uint32_t forced_bits = kOpaque ? 0xFF000000u : 0;
    const RuleVectors edge = {_mm256_set1_epi32(c.border), _mm256_set1_epi32(c.steps),
                              _mm256_set1_epi32((255 * 65536 + c.steps - 1) / c.steps),
                              _mm256_set1_epi32(c.opacity), c.opacity < 255};
    const __m256i uniform = _mm256_set1_epi16(static_cast<int16_t>(c.opacity));
    const bool scale = kRule || c.opacity < 255;
    const bool in_place = r.below == r.dst && r.below_stride == r.dst_stride;
    const bool ahead = large(r), stream = streams(r);
    auto put = [stream](uint32_t * to, __m256i v) __attribute__((target("avx2"))) {
        if (stream)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(to), v);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
    };
    const __m256i full = _mm256_set1_epi32(255);
    // Spreads the low byte of each 32-bit word over the word.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0,
                                            0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    for (int y = 0; y < r.h; ++y) {
        const uint32_t* s = r.src + static_cast<ptrdiff_t>(y) * r.src_stride;
        const uint32_t* b = r.below + static_cast<ptrdiff_t>(y) * r.below_stride;
        uint32_t* d = r.dst + static_cast<ptrdiff_t>(y) * r.dst_stride;
        const uint8_t* mask = kRule ? c.mask + static_cast<ptrdiff_t>(y) * c.mask_stride : nullptr;
        int x = 0;
        for (; x + 8 <= r.w; x += 8) {
            if (ahead) {
                read_ahead(s + x);
                read_ahead(b + x);
                if (kRule && x % 64 == 0) read_ahead(mask + x);
            }
            const __m256i sv = _mm256_or_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x)), forced);
            __m256i m_lo = uniform, m_hi = uniform;
            bool unchanged = false, replaced = false;
            if constexpr (kRule) {
                const __m256i a = rule_coverage8(mask + x, edge);
                unchanged = _mm256_testz_si256(a, a);
                replaced = _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, full)) == -1 &&
                           _mm256_testc_si256(sv, alpha_bits);
                const __m256i mv = _mm256_shuffle_epi8(a, spread);
                m_lo = _mm256_unpacklo_epi8(mv, zero);
                m_hi = _mm256_unpackhi_epi8(mv, zero);
            } else {
                unchanged = _mm256_testz_si256(sv, sv);  // fully transparent
                // Fully opaque at full opacity: the blend gives the source itself.
                replaced = !scale && _mm256_testc_si256(sv, alpha_bits);
            }
            if (unchanged) {
                if (!in_place)
                    put(d + x, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x)));
                continue;
            }
            if (replaced) {
                put(d + x, sv);
                continue;
            }
            const __m256i bv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
            const __m256i lo =
                blend_half<kOpaque>(_mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(bv, zero),
                                    m_lo, alpha_shuffle, scale);
            const __m256i hi =
                blend_half<kOpaque>(_mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(bv, zero),
                                    m_hi, alpha_shuffle, scale);
            put(d + x, _mm256_packus_epi16(lo, hi));
        }
        for (; x < r.w; ++x) {
            const uint32_t m = static_cast<uint32_t>(
                kRule ? rule_coverage(mask[x], {c.border, c.steps - 1, c.opacity}) : c.opacity);
            d[x] = blend_pixel(s[x] | forced_bits, b[x], m);
        }
    }
    if (stream) _mm_sfence();  // the streamed rows are in memory before anyone reads them
}

// The same sixteen pixels at a time, in 512-bit registers: the byte shuffles, unpacks and
// packs work within each 128-bit lane as those above do, so every step is the same.
#define VESK_AVX512 __attribute__((target("avx512f,avx512bw")))

VESK_AVX512 inline __m512i div255_epu16(__m512i x) {
    return _mm512_mulhi_epu16(_mm512_add_epi16(x, _mm512_set1_epi16(128)), _mm512_set1_epi16(257));
}

template <bool kOpaque>
VESK_AVX512 inline __m512i blend_half(__m512i s, __m512i b, __m512i m, __m512i alpha_shuffle,
                                      bool scale) {
    if (scale) s = div255_epu16(_mm512_mullo_epi16(s, m));
    __m512i a = kOpaque ? m : _mm512_shuffle_epi8(s, alpha_shuffle);
    __m512i inv = _mm512_sub_epi16(_mm512_set1_epi16(255), a);
    return _mm512_add_epi16(s, div255_epu16(_mm512_mullo_epi16(b, inv)));
}

struct RuleVectors512 {
    __m512i border, steps, reciprocal, opacity;
    bool fade;
};

VESK_AVX512 inline __m512i rule_coverage16(const uint8_t* levels, const RuleVectors512& e) {
    const __m512i v =
        _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels)));
    const __m512i t = _mm512_min_epi32(
        _mm512_max_epi32(_mm512_sub_epi32(v, e.border), _mm512_setzero_si512()), e.steps);
    __m512i a = _mm512_min_epi32(_mm512_srli_epi32(_mm512_mullo_epi32(t, e.reciprocal), 16),
                                 _mm512_set1_epi32(255));
    if (e.fade) a = div255_epu16(_mm512_mullo_epi16(a, e.opacity));
    return a;
}

template <bool kRule, bool kOpaque>
VESK_AVX512 void blend_avx512(const BlendRows& r, const Coverage& c) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i alpha_shuffle = _mm512_broadcast_i32x4(
        _mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15));
    const __m512i alpha_bits = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    const __m512i forced = kOpaque ? alpha_bits : zero;
    const uint32_t forced_bits = kOpaque ? 0xFF000000u : 0;
    const RuleVectors512 edge = {_mm512_set1_epi32(c.border), _mm512_set1_epi32(c.steps),
                                 _mm512_set1_epi32((255 * 65536 + c.steps - 1) / c.steps),
                                 _mm512_set1_epi32(c.opacity), c.opacity < 255};
    const __m512i uniform = _mm512_set1_epi16(static_cast<int16_t>(c.opacity));
    const bool scale = kRule || c.opacity < 255;
    const bool in_place = r.below == r.dst && r.below_stride == r.dst_stride;
    const bool ahead = large(r), stream = streams(r);
    auto put = [stream](uint32_t* to, __m512i v) VESK_AVX512 {
        if (stream)
            _mm512_stream_si512(reinterpret_cast<__m512i*>(to), v);
        else
            _mm512_storeu_si512(to, v);
    };
    const __m512i full = _mm512_set1_epi32(255);
    const __m512i spread =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12));
    for (int y = 0; y < r.h; ++y) {
        const uint32_t* s = r.src + static_cast<ptrdiff_t>(y) * r.src_stride;
        const uint32_t* b = r.below + static_cast<ptrdiff_t>(y) * r.below_stride;
        uint32_t* d = r.dst + static_cast<ptrdiff_t>(y) * r.dst_stride;
        const uint8_t* mask = kRule ? c.mask + static_cast<ptrdiff_t>(y) * c.mask_stride : nullptr;
        int x = 0;
        for (; x + 16 <= r.w; x += 16) {
            if (ahead) {
                read_ahead(s + x);
                read_ahead(b + x);
                if (kRule && x % 64 == 0) read_ahead(mask + x);
            }
            const __m512i sv = _mm512_or_si512(_mm512_loadu_si512(s + x), forced);
            // Every alpha byte 255: no word lies below 0xFF000000.
            const bool opaque_pixels = _mm512_cmplt_epu32_mask(sv, alpha_bits) == 0;
            __m512i m_lo = uniform, m_hi = uniform;
            bool unchanged = false, replaced = false;
            if constexpr (kRule) {
                const __m512i a = rule_coverage16(mask + x, edge);
                unchanged = _mm512_test_epi32_mask(a, a) == 0;
                replaced = _mm512_cmpeq_epi32_mask(a, full) == 0xFFFF && opaque_pixels;
                const __m512i mv = _mm512_shuffle_epi8(a, spread);
                m_lo = _mm512_unpacklo_epi8(mv, zero);
                m_hi = _mm512_unpackhi_epi8(mv, zero);
            } else {
                unchanged = _mm512_test_epi32_mask(sv, sv) == 0;
                replaced = !scale && opaque_pixels;
            }
            if (unchanged) {
                if (!in_place) put(d + x, _mm512_loadu_si512(b + x));
                continue;
            }
            if (replaced) {
                put(d + x, sv);
                continue;
            }
            const __m512i bv = _mm512_loadu_si512(b + x);
            const __m512i lo =
                blend_half<kOpaque>(_mm512_unpacklo_epi8(sv, zero), _mm512_unpacklo_epi8(bv, zero),
                                    m_lo, alpha_shuffle, scale);
            const __m512i hi =
                blend_half<kOpaque>(_mm512_unpackhi_epi8(sv, zero), _mm512_unpackhi_epi8(bv, zero),
                                    m_hi, alpha_shuffle, scale);
            put(d + x, _mm512_packus_epi16(lo, hi));
        }
        for (; x < r.w; ++x) {
            const uint32_t m = static_cast<uint32_t>(
                kRule ? rule_coverage(mask[x], {c.border, c.steps - 1, c.opacity}) : c.opacity);
            d[x] = blend_pixel(s[x] | forced_bits, b[x], m);
        }
    }
    if (stream) _mm_sfence();  // the streamed rows are in memory before anyone reads them
}

const bool has_avx2 = __builtin_cpu_supports("avx2");
const bool has_avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");

// The widest form the blends use.
int widest_bits() {
    return has_avx512 ? 512 : has_avx2 ? 256 : 0;
}
int vector_bits = widest_bits();

template <bool kRule, bool kOpaque>
void blend(const BlendRows& rows, const Coverage& c) {
    if (vector_bits >= 512)
        blend_avx512<kRule, kOpaque>(rows, c);
    else
        blend_avx2<kRule, kOpaque>(rows, c);
}

}  // namespace

int limit_blend_vector_bits(int bits) {
    vector_bits = std::min(bits, widest_bits());
    return vector_bits;
}

bool blend_premultiplied_rows(const BlendRows& rows, int opacity, bool opaque_source) {
    if (vector_bits < 256) return false;
    const Coverage c = {.opacity = opacity};
    if (opaque_source)
        blend<false, true>(rows, c);
    else
        blend<false, false>(rows, c);
    return true;
}

int rule_coverage(int level, const RuleEdge& edge) {
    const int64_t steps = int64_t{std::max(edge.range, 0)} + 1;
    const int64_t t = int64_t{level} - edge.border;
    const int a = t <= 0 ? 0 : static_cast<int>(std::min<int64_t>(255, t * 255 / steps));
    return static_cast<int>(div255(static_cast<uint32_t>(a * edge.opacity)));
}

bool blend_rule_rows(const BlendRows& rows, bool opaque_source, const uint8_t* mask,
                     int mask_stride, const RuleEdge& edge) {
    if (vector_bits < 256) return false;
    // Levels that no border reaches: 255 and above leave every level at 0.
    const int border = std::min(edge.border, 255);
    if (border >= -1 && edge.range <= 255) {
        const Coverage c = {.opacity = edge.opacity,
                            .mask = mask,
                            .mask_stride = mask_stride,
                            .border = border,
                            .steps = std::max(edge.range, 0) + 1};
        if (opaque_source)
            blend<true, true>(rows, c);
        else
            blend<true, false>(rows, c);
        return true;
    }
    // Edges beyond the vector form's reach, one pixel at a time.
    uint8_t coverage[256];
    for (int v = 0; v < 256; ++v)
        coverage[v] = static_cast<uint8_t>(rule_coverage(v, edge));
    const uint32_t forced = opaque_source ? 0xFF000000u : 0;
    for (int y = 0; y < rows.h; ++y)
        for (int x = 0; x < rows.w; ++x) {
            const ptrdiff_t at = static_cast<ptrdiff_t>(y) * rows.below_stride + x;
            rows.dst[static_cast<ptrdiff_t>(y) * rows.dst_stride + x] = blend_pixel(
                rows.src[static_cast<ptrdiff_t>(y) * rows.src_stride + x] | forced, rows.below[at],
                coverage[mask[static_cast<ptrdiff_t>(y) * mask_stride + x]]);
        }
    return true;
}

}  // namespace vesk
