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

// How much of the source each pixel takes: one opacity, or that of a rule mask's level.
struct Coverage {
    int opacity = 255;
    const uint8_t* mask = nullptr;
    int mask_stride = 0;
    int border = 0;  // -1 to 255
    int steps = 1;   // 1 to 256
};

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

// Each width's operations on one vector of pixels, and the loops of blend_rows_loop.h
// compiled for them: the byte shuffles, unpacks and packs work within each 128-bit lane at
// every width, so the loops are the same steps on more pixels at once. Everything between a
// width's push and pop is compiled for its instructions (clang spells it another way).

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {

struct Vec {
    using V = __m256i;
    static constexpr int kPixels = 8;

    static V zero() { return _mm256_setzero_si256(); }
    static V each16(int v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
    static V each32(int v) { return _mm256_set1_epi32(v); }
    static V each128(__m128i v) { return _mm256_broadcastsi128_si256(v); }
    static V load(const uint32_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void store(uint32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static void store_streaming(uint32_t* p, V v) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
    }
    // kPixels mask levels as 32-bit words.
    static V levels32(const uint8_t* p) {
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    static V or_bits(V a, V b) { return _mm256_or_si256(a, b); }
    static V add16(V a, V b) { return _mm256_add_epi16(a, b); }
    static V sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V mul16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V mulhi16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    static V shuffle8(V a, V b) { return _mm256_shuffle_epi8(a, b); }
    static V low_bytes(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
    static V high_bytes(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
    static V pack16(V a, V b) { return _mm256_packus_epi16(a, b); }
    static V sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
    static V min32(V a, V b) { return _mm256_min_epi32(a, b); }
    static V max32(V a, V b) { return _mm256_max_epi32(a, b); }
    static V mul32(V a, V b) { return _mm256_mullo_epi32(a, b); }
    static V high_words32(V a) { return _mm256_srli_epi32(a, 16); }
    static bool all_zero(V a) { return _mm256_testz_si256(a, a); }
    static bool all_equal32(V a, V b) {
        return _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, b)) == -1;
    }
    // Every pixel's alpha 255 (`alpha_bits` holds 0xFF000000 in each word).
    static bool all_alpha(V a, V alpha_bits) { return _mm256_testc_si256(a, alpha_bits); }
};

#include "platform/blend_rows_loop.h"

}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
#endif
namespace avx512 {

struct Vec {
    using V = __m512i;
    static constexpr int kPixels = 16;

    static V zero() { return _mm512_setzero_si512(); }
    static V each16(int v) { return _mm512_set1_epi16(static_cast<int16_t>(v)); }
    static V each32(int v) { return _mm512_set1_epi32(v); }
    static V each128(__m128i v) { return _mm512_broadcast_i32x4(v); }
    static V load(const uint32_t* p) { return _mm512_loadu_si512(p); }
    static void store(uint32_t* p, V v) { _mm512_storeu_si512(p, v); }
    static void store_streaming(uint32_t* p, V v) {
        _mm512_stream_si512(reinterpret_cast<__m512i*>(p), v);
    }
    static V levels32(const uint8_t* p) {
        return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static V or_bits(V a, V b) { return _mm512_or_si512(a, b); }
    static V add16(V a, V b) { return _mm512_add_epi16(a, b); }
    static V sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
    static V mul16(V a, V b) { return _mm512_mullo_epi16(a, b); }
    static V mulhi16(V a, V b) { return _mm512_mulhi_epu16(a, b); }
    static V shuffle8(V a, V b) { return _mm512_shuffle_epi8(a, b); }
    static V low_bytes(V a, V b) { return _mm512_unpacklo_epi8(a, b); }
    static V high_bytes(V a, V b) { return _mm512_unpackhi_epi8(a, b); }
    static V pack16(V a, V b) { return _mm512_packus_epi16(a, b); }
    static V sub32(V a, V b) { return _mm512_sub_epi32(a, b); }
    static V min32(V a, V b) { return _mm512_min_epi32(a, b); }
    static V max32(V a, V b) { return _mm512_max_epi32(a, b); }
    static V mul32(V a, V b) { return _mm512_mullo_epi32(a, b); }
    static V high_words32(V a) { return _mm512_srli_epi32(a, 16); }
    static bool all_zero(V a) { return _mm512_test_epi32_mask(a, a) == 0; }
    static bool all_equal32(V a, V b) { return _mm512_cmpeq_epi32_mask(a, b) == 0xFFFF; }
    // No word below 0xFF000000: every alpha byte 255.
    static bool all_alpha(V a, V alpha_bits) { return _mm512_cmplt_epu32_mask(a, alpha_bits) == 0; }
};

#include "platform/blend_rows_loop.h"

}  // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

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
        avx512::Loops::blend<kRule, kOpaque>(rows, c);
    else
        avx2::Loops::blend<kRule, kOpaque>(rows, c);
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
