#include "effects/maze/maze_blend.h"

#include <cmath>

#include "core/target_attributes.h"
#include "effects/maze/maze_wedge.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zk::maze {

// For r in [0, 1] let s = fl(1 − r) and δ = s − (1 − r) its rounding; δ = 0 for r ≥ 0.5 (1 − r is
// exact), and otherwise has the sign of fl(s − 1) + r, s − 1 being exact. With
// δ ≥ 0 every byte value q is kept. For q a power of two both products are
// exact and their sum is q (1 + δ) ≥ q. Otherwise let 2^e < q < 2^(e+1) and
// h = 2^(e−53), half the spacing of the doubles below q. Take a = q max(r, s) and
// b = q min(r, s): a + b = q + q δ, b < 2^e, and p_a = fl(a) = a + ε_a with
// |ε_a| ≤ h (a ≤ q). The spacing at p_a (≥ q / 2) is h or 2h, and q is a multiple
// of it, so T = q − p_a is a multiple of h and b = T + ε_a + q δ ≥ T − h, itself a
// double (a multiple of h below 2^e): fl(b) ≥ T − h, so p_a + fl(b) ≥ q − h,
// which rounds to q or more (q − h is the midpoint below q, and a tie goes to q,
// whose last bit is 0) and stays far below q + 1.
bool keepsEqualBytes(double r) {
    if (!(r >= 0.0 && r <= 1.0)) return false;
    return r >= 0.5 || (1.0 - r) - 1.0 + r >= 0.0;
}

uint32_t fixedWeightOf(double r) {
    if (!(r > 0.0 && r <= 1.0)) return 0;
    const double scaled = std::nearbyint(r * 4294967296.0);
    uint32_t fixed = scaled >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(scaled);
    fixed = (fixed & ~1u) | (keepsEqualBytes(r) ? 1u : 0u);
    return fixed;
}

void blendRowScalar(const BlendRow& row) {
    for (int32_t i = 0; i < row.count; ++i)
        blendPixel(row.base + row.offsets[i], row.src + 3 * i, row.weights[i], row.dst + 3 * i);
}

#if defined(__x86_64__)
namespace {

// Loads the 32 bits at each of eight sample offsets. Single loads beat the gather
// instruction on the machines we measured.
ZK_AVX2 inline __m256i loadSamples(const uint8_t* base, const int32_t* offsets) {
    const auto at = [&](int k) {
        int32_t v;
        __builtin_memcpy(&v, base + offsets[k], 4);
        return v;
    };
    return _mm256_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
}

// Stores the low 12 bytes of each 128-bit half: eight packed pixels, exactly 24
// bytes, since a wider store would touch pixels of other slices.
ZK_AVX2 inline void store24(uint8_t* dst, __m256i packed) {
    const __m128i lo = _mm256_castsi256_si128(packed);
    const __m128i hi = _mm256_extracti128_si256(packed, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), lo);
    _mm_storeu_si32(dst + 8, _mm_srli_si128(lo, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 12), hi);
    _mm_storeu_si32(dst + 20, _mm_srli_si128(hi, 8));
}

}  // namespace

// Eight pixels at a time: each pixel's three bytes are brought into a 32-bit lane,
// every channel is blended in double precision exactly as the scalar expression
// (P × r + Q × (1 − r), then truncation), and the bytes are packed back to 24.
ZK_AVX2 void blendRowAvx2(const BlendRow& row) {
    // Spreads 12 packed bytes of a 128-bit lane over four 32-bit lanes.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                            1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256d one = _mm256_set1_pd(1.0);
    const ptrdiff_t srcOffset = row.src - row.base;
    // Packs bytes 0..2 of each dword of a 128-bit lane into its first 12 bytes.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                          1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int32_t i = 0;
    for (; i + 8 <= row.count; i += 8) {
        const __m256i offsets =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.offsets + i));
        // The row's pixels are read as two 16-byte loads ending 28 bytes on.
        const ptrdiff_t lastSrc = srcOffset + 3 * i + 24;
        // Wide reads past the buffer are possible only at its very last pixel.
        const __m256i limit = _mm256_set1_epi32(static_cast<int32_t>(row.wideReadLimit));
        if (lastSrc > row.wideReadLimit ||
            _mm256_movemask_epi8(_mm256_cmpgt_epi32(offsets, limit)) != 0) {
            break;
        }
        const __m256i P = loadSamples(row.base, row.offsets + i);
        const uint8_t* src = row.src + 3 * i;
        const __m256i Q = _mm256_shuffle_epi8(
            _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 12)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(src))),
            spread);
        const __m256d r0 = _mm256_loadu_pd(row.weights + i);
        const __m256d r1 = _mm256_loadu_pd(row.weights + i + 4);
        const __m256d s0 = _mm256_sub_pd(one, r0);
        const __m256d s1 = _mm256_sub_pd(one, r1);
        __m256i packed = _mm256_setzero_si256();
        for (int k = 0; k < 3; ++k) {
            const __m256i pk = _mm256_and_si256(_mm256_srli_epi32(P, 8 * k), byteMask);
            const __m256i qk = _mm256_and_si256(_mm256_srli_epi32(Q, 8 * k), byteMask);
            const __m256d p0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(pk));
            const __m256d p1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(pk, 1));
            const __m256d q0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(qk));
            const __m256d q1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(qk, 1));
            const __m128i o0 =
                _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(p0, r0), _mm256_mul_pd(q0, s0)));
            const __m128i o1 =
                _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(p1, r1), _mm256_mul_pd(q1, s1)));
            const __m256i ok = _mm256_and_si256(_mm256_set_m128i(o1, o0), byteMask);
            packed = _mm256_or_si256(packed, _mm256_slli_epi32(ok, 8 * k));
        }
        packed = _mm256_shuffle_epi8(packed, pack);
        store24(row.dst + 3 * i, packed);
    }
    BlendRow rest = row;
    rest.offsets += i;
    rest.weights += i;
    rest.src += 3 * i;
    rest.dst += 3 * i;
    rest.count -= i;
    blendRowScalar(rest);
}

namespace {

// Pixels first .. first + count − 1 of the row blended with their exact weights.
void blendExact(const BlendRow& row, int32_t first, int32_t count) {
    for (int32_t i = first; i < first + count; ++i) {
        const double dx = row.columnDx[i];
        blendPixel(row.base + row.offsets[i], row.src + 3 * i, std::sqrt(dx * dx + row.dy * row.dy),
                   row.dst + 3 * i);
    }
}

// Pixels first .. first + 7 blended with their exact weights by the double-precision
// kernel; the weights are the same IEEE operations as the geometry's (sqrt is exact).
ZK_AVX2 void blendExactAvx2(const BlendRow& row, int32_t first) {
    alignas(32) double weights[8];
    const __m256d dy2 = _mm256_set1_pd(row.dy * row.dy);
    for (int k = 0; k < 8; k += 4) {
        const __m256d dx = _mm256_loadu_pd(row.columnDx + first + k);
        _mm256_store_pd(weights + k, _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), dy2)));
    }
    BlendRow group = row;
    group.offsets += first;
    group.weights = weights;
    group.src += 3 * first;
    group.dst += 3 * first;
    group.count = 8;
    blendRowAvx2(group);
}

// Eight neighbouring pixels from two 16-byte loads (28 bytes read), one pixel per
// 32-bit lane.
ZK_AVX2 inline __m256i loadPixels(const uint8_t* at, __m256i spread) {
    return _mm256_shuffle_epi8(
        _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 12)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(at))),
        spread);
}

// n = floor(T) and the lanes whose fraction f is unsure (blendRowAvx2Fixed), for
// |d| widened to 16 bits and the halves of F spread to match.
ZK_AVX2 inline void scaleDifference(__m256i d, __m256i rh, __m256i rl, __m256i& n,
                                    __m256i& unsure) {
    const __m256i hi = _mm256_mulhi_epu16(d, rh);
    const __m256i lo = _mm256_mullo_epi16(d, rh);
    const __m256i f = _mm256_add_epi16(lo, _mm256_mulhi_epu16(d, rl));
    const __m256i noCarry = _mm256_cmpeq_epi16(_mm256_max_epu16(f, lo), f);  // -1 or 0
    n = _mm256_add_epi16(_mm256_add_epi16(hi, _mm256_set1_epi16(1)), noCarry);
    const __m256i band = _mm256_set1_epi16(static_cast<int16_t>(0xFFFC));
    unsure = _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_add_epi16(f, _mm256_set1_epi16(2)), band),
                                _mm256_setzero_si256());
}

}  // namespace

// Eight pixels at a time in 16-bit lanes, one lane per byte (the fourth byte of a
// pixel's 32 bits rides along and is ignored).
//
// Why the bytes are the reference's: let d = P − Q and X = Q + d × r, the exact
// real value. The reference computes v = fl(fl(P × r) + fl(Q × fl(1 − r))); with
// P, Q ≤ 255 and r in [0, 1], |v − X| < 255 × 2^−52 + 2^−45 < 10^−13. The kernel
// takes F (fixedWeightOf, |F × 2^−32 − r| ≤ 2.5 × 2^−32: rounding, the clamp at
// 2^32 − 1 and the flag bit) and forms |d| × F × 2^−32 = hi + lo × 2^−16 + mh ×
// 2^−16 + ml × 2^−32 from three 16 × 16-bit products (F = rh × 2^16 + rl, |d| × rh =
// hi × 2^16 + lo, |d| × rl = mh × 2^16 + ml), dropping ml: T = n + f × 2^−16 with
// n = hi + carry and f = (lo + mh) mod 2^16 lies at most 2^−16 + 2^−23 below
// |d| × r and at most 2^−23 above it (255 × 2.5 × 2^−32 < 2^−23). When 2 ≤ f ≤ 2^16 − 3, |d| × r
// lies strictly inside (n + 2^−16, n + 1 − 2^−16), so X and v lie inside
// (Q + n, Q + n + 1) for P ≥ Q and inside (Q − n − 1, Q − n) for P < Q, at least
// 2^−17 from either end: truncation gives Q + n, or Q − n − 1 (which is ≥ 0: X ≥ 0
// because r ≤ 1). Other f, d = 0 included (f = 0), is unsure; a pixel with P = Q
// and the flag set gives Q by the flag's definition. A group with any unsure byte
// is blended by the exact expression with the exact weight.
ZK_AVX2 void blendRowAvx2Fixed(const BlendRow& row) {
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                            1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                          1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    // The halves of F spread over the four 16-bit lanes of their pixel, for the
    // pixels that unpacklo (0, 1 of each 128-bit lane) and unpackhi (2, 3) widen.
    const __m256i rlOfLow = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 0, 1,
                                             0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5);
    const __m256i rhOfLow = _mm256_setr_epi8(2, 3, 2, 3, 2, 3, 2, 3, 6, 7, 6, 7, 6, 7, 6, 7, 2, 3,
                                             2, 3, 2, 3, 2, 3, 6, 7, 6, 7, 6, 7, 6, 7);
    const __m256i rlOfHigh =
        _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13, 8, 9, 8, 9, 8, 9,
                         8, 9, 12, 13, 12, 13, 12, 13, 12, 13);
    const __m256i rhOfHigh =
        _mm256_setr_epi8(10, 11, 10, 11, 10, 11, 10, 11, 14, 15, 14, 15, 14, 15, 14, 15, 10, 11, 10,
                         11, 10, 11, 10, 11, 14, 15, 14, 15, 14, 15, 14, 15);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi32(-1);
    const __m256i flagBit = _mm256_set1_epi32(1);
    const __m256i pixelBytes = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i limit = _mm256_set1_epi32(static_cast<int32_t>(row.wideReadLimit));
    const ptrdiff_t srcOffset = row.src - row.base;
    const __m256i neighbourSteps = _mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21);

    int32_t i = 0;
    for (; i + 8 <= row.count; i += 8) {
        const __m256i offsets =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.offsets + i));
        const ptrdiff_t lastSrc = srcOffset + 3 * i + 24;
        if (lastSrc > row.wideReadLimit ||
            _mm256_movemask_epi8(_mm256_cmpgt_epi32(offsets, limit)) != 0) {
            break;
        }
        // Inside a wedge the eight samples are eight neighbours: one window load.
        const int32_t first = row.offsets[i];
        const bool window =
            first + 24 <= row.wideReadLimit &&
            _mm256_movemask_epi8(_mm256_cmpeq_epi32(
                offsets, _mm256_add_epi32(_mm256_set1_epi32(first), neighbourSteps))) == -1;
        const __m256i P =
            window ? loadPixels(row.base + first, spread) : loadSamples(row.base, row.offsets + i);
        const __m256i Q = loadPixels(row.src + 3 * i, spread);
        const __m256i F =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.fixedWeights + i));
        const __m256i high = _mm256_max_epu8(P, Q);
        const __m256i d = _mm256_sub_epi8(high, _mm256_min_epu8(P, Q));
        const __m256i pAtLeastQ = _mm256_cmpeq_epi8(high, P);
        const __m256i equalKept = _mm256_and_si256(
            _mm256_cmpeq_epi8(P, Q), _mm256_cmpeq_epi32(_mm256_and_si256(F, flagBit), flagBit));
        __m256i nLow, nHigh, unsureLow, unsureHigh;
        scaleDifference(_mm256_unpacklo_epi8(d, zero), _mm256_shuffle_epi8(F, rhOfLow),
                        _mm256_shuffle_epi8(F, rlOfLow), nLow, unsureLow);
        scaleDifference(_mm256_unpackhi_epi8(d, zero), _mm256_shuffle_epi8(F, rhOfHigh),
                        _mm256_shuffle_epi8(F, rlOfHigh), nHigh, unsureHigh);
        const __m256i unsure =
            _mm256_andnot_si256(equalKept, _mm256_packs_epi16(unsureLow, unsureHigh));
        uint8_t* dst = row.dst + 3 * i;
        if (_mm256_movemask_epi8(_mm256_and_si256(unsure, pixelBytes)) != 0) {
            blendExactAvx2(row, i);
            continue;
        }
        // P ≥ Q: Q + n; P < Q: Q − n − 1, which is Q + ~n in bytes.
        const __m256i n = _mm256_packus_epi16(nLow, nHigh);
        const __m256i step = _mm256_xor_si256(_mm256_xor_si256(n, pAtLeastQ), ones);
        const __m256i packed = _mm256_shuffle_epi8(_mm256_add_epi8(Q, step), pack);
        store24(dst, packed);
    }
    blendExact(row, i, row.count - i);
}

#endif

}  // namespace zk::maze
