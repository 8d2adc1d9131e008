// Four pixels of a row at a time: WedgeFinder's edge test and WedgeGeometry's
// position in vector lanes, with the same IEEE operations (the intrinsics are the
// operations: no fused multiply-adds), so each lane decides and places exactly as
// the one-pixel code does.

#include <cstdint>
#include <limits>

#include "effects/maze/maze_wedge_finder.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace zk::maze {

__attribute__((target("avx2"))) bool positionsInWedgeAvx2(const WedgeFinder& finder,
                                                          const WedgeGeometry::Terms& t, int32_t k,
                                                          int32_t x, int32_t y, double dy,
                                                          int32_t sx[4], int32_t& sy) {
    const WedgeFinder::Wedge* w = finder.wedge(k);
    if (w == nullptr || !w->decides) return false;
    constexpr double u = 0x1p-53;
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d X =
        _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3)));
    // columnOffset: (x − cx) / R.
    const __m256d dx =
        _mm256_mul_pd(_mm256_sub_pd(X, _mm256_set1_pd(t.cx)), _mm256_set1_pd(t.invR));
    const __m256d vdy = _mm256_set1_pd(dy);
    // WedgeFinder::holds.
    const __m256d slack =
        _mm256_mul_pd(_mm256_set1_pd(16.0 * u),
                      _mm256_add_pd(_mm256_andnot_pd(sign, dx), _mm256_andnot_pd(sign, vdy)));
    const __m256d lo = _mm256_sub_pd(_mm256_mul_pd(vdy, _mm256_set1_pd(w->cosLo)),
                                     _mm256_mul_pd(dx, _mm256_set1_pd(w->sinLo)));
    const __m256d hi = _mm256_sub_pd(_mm256_mul_pd(dx, _mm256_set1_pd(w->sinHi)),
                                     _mm256_mul_pd(vdy, _mm256_set1_pd(w->cosHi)));
    const __m256d inside =
        _mm256_and_pd(_mm256_cmp_pd(lo, slack, _CMP_GT_OQ), _mm256_cmp_pd(hi, slack, _CMP_GT_OQ));
    if (_mm256_movemask_pd(inside) != 0xF) return false;
    // WedgeGeometry::positionAt: the column moves along cos A (sin A without the
    // centre break), truncated toward zero (the values are far inside 32 bits) and
    // clamped to the rectangle.
    const double along = t.centerBreak ? w->cosA : w->sinA;
    const __m128i column = _mm256_cvttpd_epi32(
        _mm256_sub_pd(X, _mm256_mul_pd(_mm256_set1_pd(along), _mm256_set1_pd(t.K))));
    const __m128i clamped =
        _mm_min_epi32(_mm_max_epi32(column, _mm_setzero_si128()), _mm_set1_epi32(t.clampW - 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sx), clamped);
    sy = finder.geometry().positionAt(x, y, w->cosA, w->sinA).sy;
    return true;
}

}  // namespace zk::maze
#endif
