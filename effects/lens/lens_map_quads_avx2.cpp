// Four columns at a time: the same IEEE operations as the one-column builder in
// lens_source_map.cpp (no fused multiply-adds: the intrinsics are the operations),
// so each lane computes exactly the surface height, the estimate and its bound
// that the scalar code computes, and decides the same sources.

#include "core/target_attributes.h"
#include "effects/lens/lens_map_quads.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace zk::lens {
namespace {

struct Estimates {
    __m256d v, tol, ok;
};

// estimateAxis of lens_refraction_estimate.h, lane by lane.
ZK_AVX2_STEP Estimates estimate(__m256d d, __m256d z, __m256d invZ, const IndexTerms& index) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d ad = _mm256_andnot_pd(sign, d);
    const __m256d ok = _mm256_cmp_pd(_mm256_add_pd(ad, z),
                                     _mm256_mul_pd(_mm256_set1_pd(kMaxSlope), z), _CMP_LE_OQ);
    const __m256d d2 = _mm256_mul_pd(d, d);
    const __m256d z2 = _mm256_mul_pd(z, z);
    const __m256d h2 = _mm256_add_pd(d2, z2);
    const __m256d w = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(index.n2m1), d2),
                                                   _mm256_mul_pd(_mm256_set1_pd(index.n2), z2)));
    const __m256d v = _mm256_div_pd(_mm256_mul_pd(d, h2), _mm256_add_pd(_mm256_mul_pd(z, w), d2));
    const __m256d a1 = _mm256_add_pd(_mm256_mul_pd(ad, invZ), _mm256_set1_pd(2.0));
    const __m256d e = _mm256_sub_pd(d, v);
    const __m256d spread =
        _mm256_add_pd(_mm256_add_pd(z, _mm256_mul_pd(_mm256_mul_pd(e, e), invZ)), ad);
    const __m256d tol = _mm256_add_pd(
        _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(1024.0 * kUnitRoundoff), a1), a1),
                      spread),
        _mm256_mul_pd(_mm256_set1_pd(64.0 * kUnitRoundoff), _mm256_andnot_pd(sign, v)));
    return {v, tol, ok};
}

// sourceColumn and sourceRow of lens_source_map.cpp.
ZK_AVX2_STEP __m128i column(__m256d v, __m128 rx) {
    return _mm_cvttps_epi32(_mm_add_ps(_mm256_cvtpd_ps(v), rx));
}
ZK_AVX2_STEP __m128i row(__m256d v, __m128 ry) {
    return _mm_cvttps_epi32(_mm_sub_ps(ry, _mm256_cvtpd_ps(v)));
}

// The source both ends of v ± tol give, or -1 where they differ or `good` is off.
template <__m128i (*source)(__m256d, __m128)>
ZK_AVX2_STEP __m128i decided(__m256d v, __m256d tol, __m128 offset, __m128i good) {
    const __m128i lo = source(_mm256_sub_pd(v, tol), offset);
    const __m128i hi = source(_mm256_add_pd(v, tol), offset);
    return _mm_or_si128(
        lo, _mm_andnot_si128(_mm_and_si128(_mm_cmpeq_epi32(lo, hi), good), _mm_set1_epi32(-1)));
}

ZK_AVX2_STEP __m128i lanes32(__m256d mask) {
    // The low 32 bits of each 64-bit lane.
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
        _mm256_castpd_si256(mask), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
}

// The offsets of four sources, and in `undecided` the lanes where either
// coordinate is left to refractPoint.
ZK_AVX2_STEP __m128i offsets(__m128i sx, __m128i sy, __m128i stride, unsigned& undecided) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bad = _mm_or_si128(_mm_cmpgt_epi32(zero, sx), _mm_cmpgt_epi32(zero, sy));
    undecided = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(bad)));
    return _mm_add_epi32(_mm_mullo_epi32(sy, stride), _mm_add_epi32(sx, _mm_add_epi32(sx, sx)));
}

ZK_AVX2_STEP void store(int32_t* to, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
}
// Lanes 0..3 at to[3], to[2], to[1], to[0]: a mirror's columns run the other way.
ZK_AVX2_STEP void storeReversed(int32_t* to, __m128i v) {
    store(to, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)));
}

}  // namespace

ZK_AVX2 uint32_t quadOffsetsAvx2(const float* dx, const double* oneMinusColumn, int32_t x,
                                 const QuadRows& rows, const QuadTerms& t) {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d px = _mm256_cvtps_pd(_mm_loadu_ps(dx));
    const __m256d d = _mm256_set1_pd(rows.py);
    // q = 1 − px² / rx² − py² / ry², in refractPoint's order.
    const __m256d q = _mm256_sub_pd(_mm256_loadu_pd(oneMinusColumn), _mm256_set1_pd(rows.rowTerm));
    // z = R √q where q > 0, else 0.
    const __m256d z = _mm256_mul_pd(_mm256_set1_pd(t.R), _mm256_sqrt_pd(_mm256_max_pd(q, zero)));
    const __m256d invZ = _mm256_div_pd(_mm256_set1_pd(1.0), z);
    const Estimates ex = estimate(px, z, invZ, t.index);
    const Estimates ey = estimate(d, z, invZ, t.index);
    const __m128i good =
        lanes32(_mm256_and_pd(_mm256_cmp_pd(z, zero, _CMP_NEQ_OQ), _mm256_and_pd(ex.ok, ey.ok)));
    const __m128 rx = _mm_set1_ps(t.rx), ry = _mm_set1_ps(t.ry);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m128i columnPlus = decided<&column>(ex.v, ex.tol, rx, good);
    const __m128i columnMinus = decided<&column>(_mm256_xor_pd(ex.v, sign), ex.tol, rx, good);
    const __m128i rowPlus = decided<&row>(ey.v, ey.tol, ry, good);
    const __m128i rowMinus = decided<&row>(_mm256_xor_pd(ey.v, sign), ey.tol, ry, good);

    const __m128i stride = _mm_set1_epi32(t.stride);
    const int32_t mirror = t.width - 4 - x;  // the mirrors of x + 3 .. x
    unsigned a, b, c, e;
    store(rows.top + x, offsets(columnPlus, rowPlus, stride, a));
    storeReversed(rows.top + mirror, offsets(columnMinus, rowPlus, stride, b));
    store(rows.bottom + x, offsets(columnPlus, rowMinus, stride, c));
    storeReversed(rows.bottom + mirror, offsets(columnMinus, rowMinus, stride, e));
    return a | b << 4 | c << 8 | e << 12;
}

}  // namespace zk::lens
#endif
