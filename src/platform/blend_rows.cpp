#include "platform/blend_rows.h"

#include <immintrin.h>

#include <cstddef>

namespace vesk {

namespace {

inline uint32_t div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// One pixel: d = s x m + d x (1 - a x m), s premultiplied.
inline uint32_t blend_pixel(uint32_t s, uint32_t d, uint32_t m) {
    uint32_t a = div255((s >> 24) * m);
    uint32_t inv = 255 - a;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sc = div255(((s >> shift) & 0xFF) * m);
        uint32_t dc = div255(((d >> shift) & 0xFF) * inv);
        out |= (sc + dc) << shift;
    }
    return out;
}

__attribute__((target("avx2"))) inline __m256i div255_epu16(__m256i x) {
    x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

// Eight pixels of one half (four pixels, two per 128-bit lane) widened to 16 bits.
__attribute__((target("avx2"))) inline __m256i blend_half(__m256i s, __m256i d, __m256i m,
                                                          __m256i alpha_shuffle, bool scale) {
    if (scale) s = div255_epu16(_mm256_mullo_epi16(s, m));
    __m256i a = _mm256_shuffle_epi8(s, alpha_shuffle);
    __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    return _mm256_add_epi16(s, div255_epu16(_mm256_mullo_epi16(d, inv)));
}

__attribute__((target("avx2"))) void blend_avx2(uint32_t* dst, int dst_stride, const uint32_t* src,
                                                int src_stride, int w, int h, int opacity) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i m = _mm256_set1_epi16(static_cast<int16_t>(opacity));
    // Copies each pixel's alpha word (bytes 6-7 and 14-15) over its four words.
    const __m256i alpha_shuffle =
        _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7,
                         6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    const bool scale = opacity < 255;
    const __m256i alpha_bits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    for (int y = 0; y < h; ++y) {
        const uint32_t* s = src + static_cast<ptrdiff_t>(y) * src_stride;
        uint32_t* d = dst + static_cast<ptrdiff_t>(y) * dst_stride;
        int x = 0;
        for (; x + 8 <= w; x += 8) {
            __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
            if (_mm256_testz_si256(sv, sv)) continue;  // fully transparent: nothing changes
            // Fully opaque at full opacity: the blend gives the source itself.
            if (!scale && _mm256_testc_si256(sv, alpha_bits)) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), sv);
                continue;
            }
            __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x));
            __m256i lo = blend_half(_mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(dv, zero),
                                    m, alpha_shuffle, scale);
            __m256i hi = blend_half(_mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(dv, zero),
                                    m, alpha_shuffle, scale);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_packus_epi16(lo, hi));
        }
        for (; x < w; ++x)
            d[x] = blend_pixel(s[x], d[x], static_cast<uint32_t>(opacity));
    }
}

const bool has_avx2 = __builtin_cpu_supports("avx2");

}  // namespace

bool blend_premultiplied_rows(uint32_t* dst, int dst_stride, const uint32_t* src, int src_stride,
                              int w, int h, int opacity) {
    if (!has_avx2) return false;
    blend_avx2(dst, dst_stride, src, src_stride, w, h, opacity);
    return true;
}

}  // namespace vesk
