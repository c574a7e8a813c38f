#include "platform/blend_rows.h"

#include <immintrin.h>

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

__attribute__((target("avx2"))) inline __m256i div255_epu16(__m256i x) {
    x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

// Eight pixels of one half (four pixels, two per 128-bit lane) widened to 16 bits.
__attribute__((target("avx2"))) inline __m256i blend_half(__m256i s, __m256i b, __m256i m,
                                                          __m256i alpha_shuffle, bool scale) {
    if (scale) s = div255_epu16(_mm256_mullo_epi16(s, m));
    __m256i a = _mm256_shuffle_epi8(s, alpha_shuffle);
    __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    return _mm256_add_epi16(s, div255_epu16(_mm256_mullo_epi16(b, inv)));
}

// Eight coverages, one a byte, spread over the four bytes of their pixels.
__attribute__((target("avx2"))) inline __m256i spread_coverage(uint64_t m8) {
    const __m256i each = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0,
                                          0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    const __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(m8));
    return _mm256_shuffle_epi8(_mm256_cvtepu8_epi32(bytes), each);
}

// How much of the source each pixel takes: one opacity, or a rule mask's level looked up.
struct Coverage {
    int opacity = 255;
    const uint8_t* mask = nullptr;
    int mask_stride = 0;
    const uint8_t* table = nullptr;
};

template <bool kRule>
__attribute__((target("avx2"))) void blend_avx2(const BlendRows& r, bool opaque_source,
                                                const Coverage& c) {
    const __m256i zero = _mm256_setzero_si256();
    // Copies each pixel's alpha word (bytes 6-7 and 14-15) over its four words.
    const __m256i alpha_shuffle =
        _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7,
                         6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    const __m256i alpha_bits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i forced = opaque_source ? alpha_bits : zero;
    const uint32_t forced_bits = opaque_source ? 0xFF000000u : 0;
    const __m256i uniform = _mm256_set1_epi16(static_cast<int16_t>(c.opacity));
    const bool scale = kRule || c.opacity < 255;
    const bool in_place = r.below == r.dst && r.below_stride == r.dst_stride;
    for (int y = 0; y < r.h; ++y) {
        const uint32_t* s = r.src + static_cast<ptrdiff_t>(y) * r.src_stride;
        const uint32_t* b = r.below + static_cast<ptrdiff_t>(y) * r.below_stride;
        uint32_t* d = r.dst + static_cast<ptrdiff_t>(y) * r.dst_stride;
        const uint8_t* mask = kRule ? c.mask + static_cast<ptrdiff_t>(y) * c.mask_stride : nullptr;
        int x = 0;
        for (; x + 8 <= r.w; x += 8) {
            const __m256i sv = _mm256_or_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x)), forced);
            __m256i m_lo = uniform, m_hi = uniform;
            bool unchanged = false, replaced = false;
            if constexpr (kRule) {
                uint64_t m8 = 0;
                for (int i = 0; i < 8; ++i)
                    m8 |= uint64_t{c.table[mask[x + i]]} << (8 * i);
                unchanged = m8 == 0;
                replaced = m8 == ~uint64_t{0} && _mm256_testc_si256(sv, alpha_bits);
                const __m256i mv = spread_coverage(m8);
                m_lo = _mm256_unpacklo_epi8(mv, zero);
                m_hi = _mm256_unpackhi_epi8(mv, zero);
            } else {
                unchanged = _mm256_testz_si256(sv, sv);  // fully transparent
                // Fully opaque at full opacity: the blend gives the source itself.
                replaced = !scale && _mm256_testc_si256(sv, alpha_bits);
            }
            if (unchanged) {
                if (!in_place)
                    _mm256_storeu_si256(
                        reinterpret_cast<__m256i*>(d + x),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x)));
                continue;
            }
            if (replaced) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), sv);
                continue;
            }
            const __m256i bv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
            const __m256i lo =
                blend_half(_mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(bv, zero), m_lo,
                           alpha_shuffle, scale);
            const __m256i hi =
                blend_half(_mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(bv, zero), m_hi,
                           alpha_shuffle, scale);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_packus_epi16(lo, hi));
        }
        for (; x < r.w; ++x) {
            const uint32_t m = kRule ? c.table[mask[x]] : static_cast<uint32_t>(c.opacity);
            d[x] = blend_pixel(s[x] | forced_bits, b[x], m);
        }
    }
}

const bool has_avx2 = __builtin_cpu_supports("avx2");

}  // namespace

bool blend_premultiplied_rows(const BlendRows& rows, int opacity, bool opaque_source) {
    if (!has_avx2) return false;
    blend_avx2<false>(rows, opaque_source, {.opacity = opacity});
    return true;
}

bool blend_rule_rows(const BlendRows& rows, bool opaque_source, const uint8_t* mask,
                     int mask_stride, const uint8_t coverage[256]) {
    if (!has_avx2) return false;
    blend_avx2<true>(rows, opaque_source,
                     {.mask = mask, .mask_stride = mask_stride, .table = coverage});
    return true;
}

}  // namespace vesk
