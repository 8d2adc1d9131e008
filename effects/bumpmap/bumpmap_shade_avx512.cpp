// Row shading 64 columns at a time with AVX-512 (F, BW, DQ, VL), giving every byte of
// the reference: the estimate of bumpmap_kernel_impl.h in two groups of 32 lanes of
// 16 bits, the block's even and its odd columns, whose heights come straight from the
// bytes of the rows without widening; the shades are spread over the pixels' bytes by
// word permutes.

#if defined(__x86_64__)

// gcc 12 takes the deliberately undefined start values inside its AVX-512 intrinsics
// for uninitialised ones; the pragma comes before the header so that it covers them.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include <array>

#include "core/target_attributes.h"
#include "effects/bumpmap/bumpmap_kernel_impl.h"

namespace zk::bumpmap {
namespace {

constexpr int32_t kGroup = 32;          // columns a group: one register of 16-bit lanes
constexpr int32_t kBlock = 2 * kGroup;  // columns a step: 192 bytes, three registers

struct Terms {
    __m512i lxly;                              // 16-bit pairs (lx, ly)
    __m512i nzLz, nz2;                         // 32-bit
    __m512i lz, away, ambient, remainderBase;  // 16-bit
};

// x / 255 for every 16-bit x: (x × 0x8081) >> 23.
ZK_AVX512 inline __m512i div255(__m512i v) {
    return _mm512_srli_epi16(_mm512_mulhi_epu16(v, _mm512_set1_epi16(static_cast<int16_t>(0x8081))),
                             7);
}

// The estimate of d / sqrt(q) in sixteen lanes. Flat lanes may divide by 0; their
// results are replaced.
ZK_AVX512 inline __m512 estimate(__m512i d, __m512i q) {
    return _mm512_div_ps(_mm512_cvtepi32_ps(d), _mm512_sqrt_ps(_mm512_cvtepi32_ps(q)));
}

// trunc(est ∓ kEstimateMargin) of 32 lanes given as two halves in the order the
// unpacks left them; packing restores the columns' order. A lit lane's bounds lie in
// -1 .. 256 and pack without saturating.
ZK_AVX512 inline void bounds(__m512i dLo, __m512i qLo, __m512i dHi, __m512i qHi, __m512i& lo,
                             __m512i& hi) {
    const __m512 margin = _mm512_set1_ps(kEstimateMargin);
    const __m512 estLo = estimate(dLo, qLo), estHi = estimate(dHi, qHi);
    lo = _mm512_packs_epi32(_mm512_cvttps_epi32(_mm512_sub_ps(estLo, margin)),
                            _mm512_cvttps_epi32(_mm512_sub_ps(estHi, margin)));
    hi = _mm512_packs_epi32(_mm512_cvttps_epi32(_mm512_add_ps(estLo, margin)),
                            _mm512_cvttps_epi32(_mm512_add_ps(estHi, margin)));
}

// The gradients of the 64 columns x .. x + 63 of a block, the even columns x + 2j in
// lane j of `even` and the odd ones x + 2j + 1 in lane j of `odd`.
struct Gradients {
    __m512i nx, ny;
};

// A row's heights left of, at and right of the block's even columns, and right of its
// odd ones: at an even column is left of the odd one after it, right of it is at it.
struct RowHeights {
    __m512i leftEven, atEven, rightEven, rightOdd;
};

// The row's bytes from x - 1 and from x + 1, taken as 16-bit words: word j of the first
// holds heights x + 2j - 1 and x + 2j in its low and high byte, of the second x + 2j + 1
// and x + 2j + 2. Reads heights x - 1 .. x + 64.
ZK_AVX512 inline RowHeights rowHeights(const uint8_t* m) {
    const __m512i from = _mm512_loadu_si512(m - 1), to = _mm512_loadu_si512(m + 1);
    const __m512i low = _mm512_set1_epi16(0xFF);
    return {_mm512_and_si512(from, low), _mm512_srli_epi16(from, 8), _mm512_and_si512(to, low),
            _mm512_srli_epi16(to, 8)};
}

ZK_AVX512 inline __m512i sum3(__m512i a, __m512i b, __m512i c) {
    return _mm512_add_epi16(_mm512_add_epi16(a, b), c);
}

// The gradients of the block at x from its three rows of heights.
ZK_AVX512 inline void gradients64(const uint8_t* m1, const uint8_t* m2, const uint8_t* m3,
                                  Gradients& even, Gradients& odd) {
    const RowHeights r1 = rowHeights(m1), r2 = rowHeights(m2), r3 = rowHeights(m3);
    even.nx = _mm512_sub_epi16(sum3(r1.leftEven, r2.leftEven, r3.leftEven),
                               sum3(r1.rightEven, r2.rightEven, r3.rightEven));
    even.ny = _mm512_sub_epi16(sum3(r3.leftEven, r3.atEven, r3.rightEven),
                               sum3(r1.leftEven, r1.atEven, r1.rightEven));
    odd.nx = _mm512_sub_epi16(sum3(r1.atEven, r2.atEven, r3.atEven),
                              sum3(r1.rightOdd, r2.rightOdd, r3.rightOdd));
    odd.ny = _mm512_sub_epi16(sum3(r3.atEven, r3.rightEven, r3.rightOdd),
                              sum3(r1.atEven, r1.rightEven, r1.rightOdd));
}

// The gradients and shades of 32 columns; `open` marks the lanes the estimate leaves
// to the reference's rule.
struct Shades32 {
    __m512i shade, nx, ny;
    __mmask32 open;
};

// Without ambient light (the default) the ambient share is 0 and is not computed.
template <bool kAmbient>
ZK_AVX512 inline Shades32 shade32(Gradients g, const Terms& k) {
    const __m512i nx = g.nx, ny = g.ny;
    const __m512i either = _mm512_or_si512(nx, ny);
    const __mmask32 sloped = _mm512_test_epi16_mask(either, either);  // not flat
    if constexpr (!kAmbient)
        if (sloped == 0) return {k.lz, nx, ny, 0};

    // Lanes 0-3, 8-11, ... and 4-7, 12-15, ... as (nx, ny) pairs: the multiply-adds
    // give lx·nx + ly·ny and nx² + ny² in 32 bits.
    const __m512i pairsLo = _mm512_unpacklo_epi16(nx, ny), pairsHi = _mm512_unpackhi_epi16(nx, ny);
    const __m512i dLo = _mm512_add_epi32(_mm512_madd_epi16(pairsLo, k.lxly), k.nzLz);
    const __m512i dHi = _mm512_add_epi32(_mm512_madd_epi16(pairsHi, k.lxly), k.nzLz);
    __mmask32 away = 0;
    if constexpr (kAmbient) {
        // The sign of d survives the saturating pack.
        away = _mm512_movepi16_mask(_mm512_packs_epi32(dLo, dHi));
        if ((sloped & ~away) == 0) return {_mm512_mask_mov_epi16(k.lz, sloped, k.away), nx, ny, 0};
    }
    const __m512i qLo = _mm512_add_epi32(_mm512_madd_epi16(pairsLo, pairsLo), k.nz2);
    const __m512i qHi = _mm512_add_epi32(_mm512_madd_epi16(pairsHi, pairsHi), k.nz2);
    __m512i lo, lit;
    bounds(dLo, qLo, dHi, qHi, lo, lit);
    const __m512i zero = _mm512_setzero_si512();
    if constexpr (!kAmbient) {
        // Without ambient light a lane facing away gets trunc(0 × sin(el)) = 0. Its
        // estimate is negative, so its upper bound is at most 0, as is that of a lit
        // lane whose quotient lies below 1 - kEstimateMargin: both are shade 0 for certain.
        // Only sloped lanes with a positive upper bound can be left open.
        const __mmask32 positive = _mm512_mask_cmpgt_epi16_mask(sloped, lit, zero);
        const __mmask32 open = _mm512_mask_cmpneq_epi16_mask(positive, lo, lit);
        return {_mm512_mask_max_epi16(k.lz, sloped, lit, zero), nx, ny, open};
    } else {
        const __mmask32 lit32 = sloped & ~away;
        const __mmask32 open = _mm512_mask_cmpneq_epi16_mask(lit32, lo, lit);
        // The ambient share of the remainder to 255·sin(el); ambient × t <= 65025.
        const __m512i t = _mm512_max_epi16(_mm512_sub_epi16(k.remainderBase, lit), zero);
        const __m512i shaded = _mm512_add_epi16(lit, div255(_mm512_mullo_epi16(k.ambient, t)));
        const __m512i result = _mm512_mask_mov_epi16(k.lz, sloped, shaded);
        return {_mm512_mask_mov_epi16(result, sloped & away, k.away), nx, ny, open};
    }
}

// Lanes the estimate left open, by the reference's rule. The lanes come in registers,
// so that the groups that need none of this keep theirs out of memory.
ZK_AVX512 __attribute__((noinline)) __m512i settle(__m512i shades, __m512i nxs, __m512i nys,
                                                   uint32_t open, const BumpLighting& light,
                                                   int32_t ambient) {
    alignas(64) int16_t shade[kGroup], nx[kGroup], ny[kGroup];
    _mm512_store_si512(shade, shades);
    _mm512_store_si512(nx, nxs);
    _mm512_store_si512(ny, nys);
    for (; open != 0; open &= open - 1) {
        const int i = __builtin_ctz(open);
        shade[i] = static_cast<int16_t>(shadeOf(nx[i], ny[i], false, light, ambient));
    }
    return _mm512_load_si512(shade);
}

ZK_AVX512 inline __m512i settled(const Shades32& s, const BumpLighting& light, int32_t ambient) {
    return s.open == 0 ? s.shade : settle(s.shade, s.nx, s.ny, s.open, light, ambient);
}

// Word i of the shade spread for bytes 64c .. 64c + 63 of a block, unpacked low or
// high: the unpacks take bytes 0-7 (low) and 8-15 (high) of each 16-byte lane, and
// the lane's word i % 8 stands for the pixel of its byte. Pixel p of the block is lane
// p / 2 of the even group (index p / 2) or of the odd group (index 32 + p / 2).
constexpr std::array<int16_t, 32> spreadOf(int c, bool high) {
    std::array<int16_t, 32> index{};
    for (int i = 0; i < 32; ++i) {
        const int byte = 64 * c + 16 * (i / 8) + (high ? 8 : 0) + i % 8;
        const int pixel = byte / 3;
        index[static_cast<size_t>(i)] = static_cast<int16_t>((pixel % 2) * 32 + pixel / 2);
    }
    return index;
}
constexpr std::array<std::array<int16_t, 32>, 6> kSpreads = {spreadOf(0, false), spreadOf(0, true),
                                                             spreadOf(1, false), spreadOf(1, true),
                                                             spreadOf(2, false), spreadOf(2, true)};

// out = in × shade / 255 for the 192 bytes of 64 pixels, shaded by the even and the
// odd group.
ZK_AVX512 inline void apply64(const uint8_t* in, uint8_t* out, __m512i even, __m512i odd) {
    const __m512i zero = _mm512_setzero_si512();
    for (int c = 0; c < 3; ++c) {
        const __m512i bytes = _mm512_loadu_si512(in + 64 * c);
        const __m512i lowSpread = _mm512_loadu_si512(kSpreads[static_cast<size_t>(2 * c)].data());
        const __m512i highSpread =
            _mm512_loadu_si512(kSpreads[static_cast<size_t>(2 * c + 1)].data());
        const __m512i low = div255(_mm512_mullo_epi16(
            _mm512_unpacklo_epi8(bytes, zero), _mm512_permutex2var_epi16(even, lowSpread, odd)));
        const __m512i high = div255(_mm512_mullo_epi16(
            _mm512_unpackhi_epi8(bytes, zero), _mm512_permutex2var_epi16(even, highSpread, odd)));
        _mm512_storeu_si512(out + 64 * c, _mm512_packus_epi16(low, high));
    }
}

// Columns x .. x + 63.
template <bool kAmbient>
ZK_AVX512 inline void shadeBlock(const uint8_t* in, uint8_t* out, int32_t x, const uint8_t* m1,
                                 const uint8_t* m2, const uint8_t* m3, const Terms& k,
                                 const BumpLighting& light, int32_t ambient) {
    // Both groups' shades are worked out before either is applied, which keeps more
    // independent work in flight than one group's long chain.
    Gradients even, odd;
    gradients64(m1 + x, m2 + x, m3 + x, even, odd);
    const Shades32 evenShades = shade32<kAmbient>(even, k), oddShades = shade32<kAmbient>(odd, k);
    const ptrdiff_t i = static_cast<ptrdiff_t>(x) * 3;
    apply64(in + i, out + i, settled(evenShades, light, ambient),
            settled(oddShades, light, ambient));
}

// Column 0 and the last column, whose right neighbour wraps, are shaded one by one;
// the last block overlaps the one before it instead of leaving a tail.
template <bool kAmbient>
ZK_AVX512 void shadeColumns(const uint8_t* in, uint8_t* out, int32_t n, const uint8_t* m1,
                            const uint8_t* m2, const uint8_t* m3, const Terms& k,
                            const BumpLighting& light, int32_t ambient) {
    shadeColumn(in, out, n, 0, m1, m2, m3, light, ambient);
    int32_t x = 1;
    for (; x + kBlock < n; x += kBlock)
        shadeBlock<kAmbient>(in, out, x, m1, m2, m3, k, light, ambient);
    if (x < n - 1) shadeBlock<kAmbient>(in, out, n - 1 - kBlock, m1, m2, m3, k, light, ambient);
    shadeColumn(in, out, n, n - 1, m1, m2, m3, light, ambient);
}

}  // namespace

ZK_AVX512 void shadeRowAvx512(const uint8_t* in, uint8_t* out, int32_t n, const uint8_t* m1,
                              const uint8_t* m2, const uint8_t* m3, const BumpLighting& light,
                              int32_t ambient) {
    const std::optional<LaneTerms> t = laneTermsOf(light, ambient);
    if (!t || n < kBlock + 2) {
        // Rows narrower than a block go sixteen columns at a time.
        shadeRowAvx2Estimated(in, out, n, m1, m2, m3, light, ambient);
        return;
    }
    const Terms k{_mm512_set1_epi32(t->lxly),         _mm512_set1_epi32(t->nzLz),
                  _mm512_set1_epi32(t->nz2),          _mm512_set1_epi16(t->lz),
                  _mm512_set1_epi16(t->away),         _mm512_set1_epi16(t->ambient),
                  _mm512_set1_epi16(t->remainderBase)};
    if (ambient == 0)
        shadeColumns<false>(in, out, n, m1, m2, m3, k, light, ambient);
    else
        shadeColumns<true>(in, out, n, m1, m2, m3, k, light, ambient);
}

}  // namespace zk::bumpmap

#endif  // __x86_64__
