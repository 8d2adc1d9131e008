// Row shading sixteen columns at a time with AVX2, without a double square root or
// division per pixel, giving every byte of the reference: the estimate and its proof
// are in bumpmap_kernel_impl.h.

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

#include "core/target_attributes.h"
#include "effects/bumpmap/bumpmap_kernel_impl.h"

namespace zk::bumpmap {
namespace {

constexpr int32_t kGroup = 16;  // columns a group
// Groups a step: the shades of both are worked out before either is applied, which
// keeps more independent work in flight than one group's long chain.
constexpr int32_t kGroupsAStep = 2;

struct Terms {
    __m256i lxly;                              // 16-bit pairs (lx, ly)
    __m256i nzLz, nz2;                         // 32-bit
    __m256i lz, away, ambient, remainderBase;  // 16-bit
};

// Heights x .. x + 15 as 16-bit lanes.
ZK_AVX2 inline __m256i load16(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// x / 255 for every 16-bit x: (x × 0x8081) >> 23.
ZK_AVX2 inline __m256i div255(__m256i v) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(static_cast<int16_t>(0x8081))),
                             7);
}

// trunc(est ∓ kEstimateMargin) of eight lanes. Flat lanes may divide by 0; their
// results are replaced.
ZK_AVX2 inline void litBounds(__m256i d, __m256i q, __m256i& lo, __m256i& hi) {
    const __m256 est = _mm256_div_ps(_mm256_cvtepi32_ps(d), _mm256_sqrt_ps(_mm256_cvtepi32_ps(q)));
    const __m256 margin = _mm256_set1_ps(kEstimateMargin);
    lo = _mm256_cvttps_epi32(_mm256_sub_ps(est, margin));
    hi = _mm256_cvttps_epi32(_mm256_add_ps(est, margin));
}

// The gradients and shades of columns x .. x + 15 (reads heights x − 1 .. x + 16).
// `unsure` marks the lit lanes whose estimate cannot decide the shade.
struct Shades16 {
    __m256i shade, nx, ny, unsure;
};

// Without ambient light (the default) the ambient share is 0 and is not computed.
template <bool kAmbient>
ZK_AVX2 inline Shades16 shade16(const uint8_t* m1, const uint8_t* m2, const uint8_t* m3,
                                const Terms& k) {
    const __m256i a1 = load16(m1 - 1), b1 = load16(m1), c1 = load16(m1 + 1);
    const __m256i a2 = load16(m2 - 1), c2 = load16(m2 + 1);
    const __m256i a3 = load16(m3 - 1), b3 = load16(m3), c3 = load16(m3 + 1);
    const __m256i nx = _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(a1, a2), a3),
                                        _mm256_add_epi16(_mm256_add_epi16(c1, c2), c3));
    const __m256i ny = _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(a3, b3), c3),
                                        _mm256_add_epi16(_mm256_add_epi16(a1, b1), c1));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i flat = _mm256_cmpeq_epi16(_mm256_or_si256(nx, ny), zero);

    // Lanes 0-3, 8-11 and 4-7, 12-15 as (nx, ny) pairs: the multiply-adds give
    // lx·nx + ly·ny and nx² + ny² in 32 bits; packing the halves restores the order.
    const __m256i pairsLo = _mm256_unpacklo_epi16(nx, ny), pairsHi = _mm256_unpackhi_epi16(nx, ny);
    const __m256i dLo = _mm256_add_epi32(_mm256_madd_epi16(pairsLo, k.lxly), k.nzLz);
    const __m256i dHi = _mm256_add_epi32(_mm256_madd_epi16(pairsHi, k.lxly), k.nzLz);
    __m256i away = zero, unlit = flat;
    if constexpr (kAmbient) {
        away = _mm256_packs_epi32(_mm256_cmpgt_epi32(zero, dLo), _mm256_cmpgt_epi32(zero, dHi));
        unlit = _mm256_or_si256(flat, away);
    }
    if (_mm256_movemask_epi8(unlit) == -1)
        return {_mm256_blendv_epi8(k.away, k.lz, flat), nx, ny, zero};

    const __m256i qLo = _mm256_add_epi32(_mm256_madd_epi16(pairsLo, pairsLo), k.nz2);
    const __m256i qHi = _mm256_add_epi32(_mm256_madd_epi16(pairsHi, pairsHi), k.nz2);
    __m256i loLo, hiLo, loHi, hiHi;
    litBounds(dLo, qLo, loLo, hiLo);
    litBounds(dHi, qHi, loHi, hiHi);
    // Unlit lanes hold garbage up to here and are replaced below. A lit lane's
    // bounds lie in -1 .. 256 and pack without saturating.
    const __m256i lit = _mm256_packs_epi32(hiLo, hiHi);
    const __m256i decided = _mm256_cmpeq_epi16(_mm256_packs_epi32(loLo, loHi), lit);
    if constexpr (!kAmbient) {
        // Without ambient light a lane facing away gets trunc(0 × sin(el)) = 0. Its
        // estimate is negative, so its upper bound is at most 0, as is that of a lit
        // lane whose quotient lies below 1 - kEstimateMargin: both are shade 0 for certain.
        // Only lanes with a positive upper bound can be left open.
        const __m256i open =
            _mm256_andnot_si256(_mm256_or_si256(flat, decided), _mm256_cmpgt_epi16(lit, zero));
        return {_mm256_blendv_epi8(_mm256_max_epi16(lit, zero), k.lz, flat), nx, ny, open};
    } else {
        const __m256i unsure =
            _mm256_andnot_si256(_mm256_or_si256(unlit, decided), _mm256_set1_epi16(-1));
        // The ambient share of the remainder to 255·sin(el); ambient × t <= 65025.
        const __m256i t = _mm256_max_epi16(_mm256_sub_epi16(k.remainderBase, lit), zero);
        const __m256i shaded = _mm256_add_epi16(lit, div255(_mm256_mullo_epi16(k.ambient, t)));
        const __m256i result =
            _mm256_blendv_epi8(_mm256_blendv_epi8(shaded, k.away, away), k.lz, flat);
        return {result, nx, ny, unsure};
    }
}

// Lanes the estimate left open, by the reference's rule. The lanes come in registers,
// so that the groups that need none of this keep theirs out of memory.
ZK_AVX2 __attribute__((noinline)) __m256i settle(__m256i shades, __m256i nxs, __m256i nys,
                                                 __m256i unsures, const BumpLighting& light,
                                                 int32_t ambient) {
    alignas(32) int16_t shade[16], nx[16], ny[16], unsure[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(shade), shades);
    _mm256_store_si256(reinterpret_cast<__m256i*>(nx), nxs);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ny), nys);
    _mm256_store_si256(reinterpret_cast<__m256i*>(unsure), unsures);
    for (int i = 0; i < 16; ++i)
        if (unsure[i])
            shade[i] = static_cast<int16_t>(shadeOf(nx[i], ny[i], false, light, ambient));
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(shade));
}

ZK_AVX2 inline __m256i settled(const Shades16& s, const BumpLighting& light, int32_t ambient) {
    return _mm256_testz_si256(s.unsure, s.unsure)
               ? s.shade
               : settle(s.shade, s.nx, s.ny, s.unsure, light, ambient);
}

// out = in × shade / 255 for the 48 bytes of sixteen pixels. The first 32 bytes are
// widened by unpacking, which takes bytes 0-7 and 16-23 (low) and 8-15 and 24-31
// (high) and which the final pack undoes; the shades are spread to match.
ZK_AVX2 inline void apply16(const uint8_t* in, uint8_t* out, __m256i shades) {
    const __m256i lowHalf = _mm256_permute4x64_epi64(shades, 0x44);   // s0-7 | s0-7
    const __m256i highHalf = _mm256_permute4x64_epi64(shades, 0xEE);  // s8-15 | s8-15
    // Word j of each factor is the shade of the pixel its byte belongs to.
    const __m256i spreadLow =
        _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 4, 5, 4, 5,  //
                         10, 11, 10, 11, 12, 13, 12, 13, 12, 13, 14, 15, 14, 15, 14, 15);
    const __m256i spreadHigh =
        _mm256_setr_epi8(4, 5, 6, 7, 6, 7, 6, 7, 8, 9, 8, 9, 8, 9, 10, 11,  //
                         0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 4, 5, 4, 5);
    const __m256i spreadLast =
        _mm256_setr_epi8(4, 5, 6, 7, 6, 7, 6, 7, 8, 9, 8, 9, 8, 9, 10, 11, 10, 11, 10, 11, 12, 13,
                         12, 13, 12, 13, 14, 15, 14, 15, 14, 15);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i last =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32)));
    const __m256i low = div255(_mm256_mullo_epi16(_mm256_unpacklo_epi8(bytes, zero),
                                                  _mm256_shuffle_epi8(lowHalf, spreadLow)));
    const __m256i high = div255(_mm256_mullo_epi16(_mm256_unpackhi_epi8(bytes, zero),
                                                   _mm256_shuffle_epi8(shades, spreadHigh)));
    const __m256i tail =
        div255(_mm256_mullo_epi16(last, _mm256_shuffle_epi8(highHalf, spreadLast)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packus_epi16(low, high));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + 32),
        _mm_packus_epi16(_mm256_castsi256_si128(tail), _mm256_extracti128_si256(tail, 1)));
}

template <bool kAmbient>
ZK_AVX2 inline void shadeGroup(const uint8_t* in, uint8_t* out, int32_t x, const uint8_t* m1,
                               const uint8_t* m2, const uint8_t* m3, const Terms& k,
                               const BumpLighting& light, int32_t ambient) {
    const Shades16 s = shade16<kAmbient>(m1 + x, m2 + x, m3 + x, k);
    const ptrdiff_t i = static_cast<ptrdiff_t>(x) * 3;
    apply16(in + i, out + i, settled(s, light, ambient));
}

// Column 0 and the last column, whose right neighbour wraps, are shaded one by one;
// the last group overlaps the one before it instead of leaving a tail.
template <bool kAmbient>
ZK_AVX2 void shadeColumns(const uint8_t* in, uint8_t* out, int32_t n, const uint8_t* m1,
                          const uint8_t* m2, const uint8_t* m3, const Terms& k,
                          const BumpLighting& light, int32_t ambient) {
    shadeColumn(in, out, n, 0, m1, m2, m3, light, ambient);
    int32_t x = 1;
    for (; x + kGroupsAStep * kGroup < n; x += kGroupsAStep * kGroup) {
        Shades16 groups[kGroupsAStep];
        for (int32_t j = 0; j < kGroupsAStep; ++j) {
            const int32_t at = x + j * kGroup;
            groups[j] = shade16<kAmbient>(m1 + at, m2 + at, m3 + at, k);
        }
        for (int32_t j = 0; j < kGroupsAStep; ++j) {
            const ptrdiff_t i = static_cast<ptrdiff_t>(x + j * kGroup) * 3;
            apply16(in + i, out + i, settled(groups[j], light, ambient));
        }
    }
    for (; x + kGroup < n; x += kGroup)
        shadeGroup<kAmbient>(in, out, x, m1, m2, m3, k, light, ambient);
    if (x < n - 1) shadeGroup<kAmbient>(in, out, n - 1 - kGroup, m1, m2, m3, k, light, ambient);
    shadeColumn(in, out, n, n - 1, m1, m2, m3, light, ambient);
}

}  // namespace

ZK_AVX2 void shadeRowAvx2Estimated(const uint8_t* in, uint8_t* out, int32_t n, const uint8_t* m1,
                                   const uint8_t* m2, const uint8_t* m3, const BumpLighting& light,
                                   int32_t ambient) {
    const std::optional<LaneTerms> t = laneTermsOf(light, ambient);
    if (!t || n < kGroup + 2) {
        shadeRowReference(in, out, n, m1, m2, m3, light, ambient);
        return;
    }
    const Terms k{_mm256_set1_epi32(t->lxly),         _mm256_set1_epi32(t->nzLz),
                  _mm256_set1_epi32(t->nz2),          _mm256_set1_epi16(t->lz),
                  _mm256_set1_epi16(t->away),         _mm256_set1_epi16(t->ambient),
                  _mm256_set1_epi16(t->remainderBase)};
    if (ambient == 0)
        shadeColumns<false>(in, out, n, m1, m2, m3, k, light, ambient);
    else
        shadeColumns<true>(in, out, n, m1, m2, m3, k, light, ambient);
}

#undef ZK_AVX2

}  // namespace zk::bumpmap

#endif  // __x86_64__
