// The blend loops, written once for every vector width. blend_rows.cpp includes this text
// once a width, inside that width's namespace, after its struct Vec (the vector type V,
// kPixels, load, add16 ...) and under the target pragma of its instructions; so it has no
// include guard and is included nowhere else.

struct Loops : Vec {
    // (x + 128) x 257 >> 16 is the same rounding as div255 for every product of two bytes.
    static V div255_epu16(V x) { return mulhi16(add16(x, each16(128)), each16(257)); }

    // Pixels of one half (two per 128-bit lane) widened to 16 bits. An opaque source's alpha
    // after scaling is m itself.
    template <bool kOpaque>
    static V blend_half(V s, V b, V m, V alpha_shuffle, bool scale) {
        if (scale) s = div255_epu16(mul16(s, m));
        const V a = kOpaque ? m : shuffle8(s, alpha_shuffle);
        const V inv = sub16(each16(255), a);
        return add16(s, div255_epu16(mul16(b, inv)));
    }

    // The vector form of rule_coverage, as 32-bit words: t x 255 / steps as
    // t x ceil(255 x 65536 / steps) >> 16, with t first capped at steps (which gives 255). Exact:
    // the product overshoots t x 255 / steps by less than t / 65536 < 1 / steps, and a quotient
    // that is no integer lies at least 1 / steps below the next one.
    struct RuleVectors {
        V border, steps, reciprocal, opacity;
        bool fade;  // an opacity below 255
    };

    static V rule_coverage_of(const uint8_t* levels, const RuleVectors& e) {
        const V t = min32(max32(sub32(levels32(levels), e.border), zero()), e.steps);
        V a = min32(high_words32(mul32(t, e.reciprocal)), each32(255));
        // Products below 65536 stay in the low word of each 32-bit lane.
        if (e.fade) a = div255_epu16(mul16(a, e.opacity));
        return a;
    }

    template <bool kRule, bool kOpaque>
    static void blend(const BlendRows& r, const Coverage& c) {
        // Copies each pixel's alpha word (bytes 6-7 and 14-15) over its four words.
        const V alpha_shuffle =
            each128(_mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15));
        const V alpha_bits = each32(static_cast<int>(0xFF000000u));
        const V forced = kOpaque ? alpha_bits : zero();
        const uint32_t forced_bits = kOpaque ? 0xFF000000u : 0;
        const RuleVectors edge = {each32(c.border), each32(c.steps),
                                  each32((255 * 65536 + c.steps - 1) / c.steps), each32(c.opacity),
                                  c.opacity < 255};
        const V uniform = each16(c.opacity);
        const bool scale = kRule || c.opacity < 255;
        const bool in_place = r.below == r.dst && r.below_stride == r.dst_stride;
        const bool ahead = large(r), stream = streams(r);
        auto put = [stream](uint32_t* to, V v) {
            if (stream)
                store_streaming(to, v);
            else
                store(to, v);
        };
        const V full = each32(255);
        // Spreads the low byte of each 32-bit word over the word.
        const V spread = each128(_mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12));
        for (int y = 0; y < r.h; ++y) {
            const uint32_t* s = r.src + static_cast<ptrdiff_t>(y) * r.src_stride;
            const uint32_t* b = r.below + static_cast<ptrdiff_t>(y) * r.below_stride;
            uint32_t* d = r.dst + static_cast<ptrdiff_t>(y) * r.dst_stride;
            const uint8_t* mask =
                kRule ? c.mask + static_cast<ptrdiff_t>(y) * c.mask_stride : nullptr;
            int x = 0;
            for (; x + kPixels <= r.w; x += kPixels) {
                if (ahead) {
                    read_ahead(s + x);
                    read_ahead(b + x);
                    if (kRule && x % 64 == 0) read_ahead(mask + x);
                }
                const V sv = or_bits(load(s + x), forced);
                V m_lo = uniform, m_hi = uniform;
                bool unchanged = false, replaced = false;
                if constexpr (kRule) {
                    const V a = rule_coverage_of(mask + x, edge);
                    unchanged = all_zero(a);
                    replaced = all_equal32(a, full) && all_alpha(sv, alpha_bits);
                    const V mv = shuffle8(a, spread);
                    m_lo = low_bytes(mv, zero());
                    m_hi = high_bytes(mv, zero());
                } else {
                    unchanged = all_zero(sv);  // fully transparent
                    // Fully opaque at full opacity: the blend gives the source itself.
                    replaced = !scale && all_alpha(sv, alpha_bits);
                }
                if (unchanged) {
                    if (!in_place) put(d + x, load(b + x));
                    continue;
                }
                if (replaced) {
                    put(d + x, sv);
                    continue;
                }
                const V bv = load(b + x);
                const V lo = blend_half<kOpaque>(low_bytes(sv, zero()), low_bytes(bv, zero()), m_lo,
                                                 alpha_shuffle, scale);
                const V hi = blend_half<kOpaque>(high_bytes(sv, zero()), high_bytes(bv, zero()),
                                                 m_hi, alpha_shuffle, scale);
                put(d + x, pack16(lo, hi));
            }
            for (; x < r.w; ++x) {
                const uint32_t m = static_cast<uint32_t>(
                    kRule ? rule_coverage(mask[x], {c.border, c.steps - 1, c.opacity}) : c.opacity);
                d[x] = blend_pixel(s[x] | forced_bits, b[x], m);
            }
        }
        if (stream) _mm_sfence();  // the streamed rows are in memory before anyone reads them
    }
};
