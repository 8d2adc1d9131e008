// Eight columns at a time in single precision, with the tolerance of
// lens_map_single.h; no fused multiply-adds (the intrinsics are the operations
// the bound counts).

#include <algorithm>
#include <cmath>

#include "core/target_attributes.h"
#include "effects/lens/lens_map_single.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zk::lens {

SingleTerms SingleTerms::of(int32_t width, int32_t height, double index, ptrdiff_t stride) {
    const LensGeometry g = LensGeometry::of(width, height);
    const IndexTerms terms = IndexTerms::of(index);
    const double a2b2 = double(width) * width * double(height) * height;
    const double R = g.R, dmax = std::max(g.rx, g.ry);
    const double trig =
        29.0 * kUnitRoundoff * 66.0 * 66.0 * (R + 64.0 * dmax) + 8.0 * kUnitRoundoff * dmax;
    SingleTerms t;
    t.n2m1 = static_cast<float>(terms.n2m1);
    t.n2 = static_cast<float>(terms.n2);
    t.heightScale = static_cast<float>(R * R / a2b2);
    t.minHeight2 = static_cast<float>(R * R * (2.0 * kSingleMinQ));
    t.base = static_cast<float>(2.0 * trig * (1.0 + 0x1p-20));
    t.rx = g.rx;
    t.ry = g.ry;
    t.width = width;
    t.stride = static_cast<int32_t>(stride);
    return t;
}

SingleOffset singleColumn(int32_t width, int32_t height, float dx, const SingleTerms& t) {
    const double x2 = double(dx) * 2.0, b2 = double(height) * height;
    return {dx, dx * dx, t.n2m1 * (dx * dx), double(width) * width * b2 - x2 * x2 * b2};
}

SingleOffset singleRow(int32_t width, float dy, const SingleTerms& t) {
    const double y2 = double(dy) * 2.0;
    return {dy, dy * dy, t.n2m1 * (dy * dy), y2 * y2 * double(width) * width};
}

bool singlePoint(const SingleOffset& column, const SingleOffset& row, const SingleTerms& t,
                 SinglePoint& out) {
    const float zz = static_cast<float>(column.k - row.k) * t.heightScale;
    if (!(zz >= t.minHeight2)) return false;
    const float z = std::sqrt(zz);
    if (!(std::max(std::fabs(column.d), std::fabs(row.d)) <= kSingleSlope * z)) return false;
    const float z2 = z * z, n2z2 = t.n2 * z2;
    constexpr float kEps = 0x1p-24f;
    const auto axis = [&](const SingleOffset& a) {
        const float v = a.d * (a.d2 + z2) / (z * std::sqrt(a.n2m1d2 + n2z2) + a.d2);
        return SingleAxis{v, 20.0f * kEps * std::fabs(v) + (8.0f * kEps * std::fabs(a.d) + t.base)};
    };
    out = {axis(column), axis(row), z};
    return true;
}

#if defined(__x86_64__)
namespace {

// Step 3's closed form for offsets d (d² given, and (n² − 1) d²) under heights z
// (z² given, and n² z²).
ZK_AVX2_STEP __m256 estimate(__m256 d, __m256 d2, __m256 n2m1d2, __m256 z, __m256 z2, __m256 n2z2) {
    const __m256 h2 = _mm256_add_ps(d2, z2);
    const __m256 w = _mm256_sqrt_ps(_mm256_add_ps(n2m1d2, n2z2));
    return _mm256_div_ps(_mm256_mul_ps(d, h2), _mm256_add_ps(_mm256_mul_ps(z, w), d2));
}

// Its tolerance, step 5.
ZK_AVX2_STEP __m256 tolerance(__m256 v, __m256 ad, const SingleTerms& t) {
    constexpr float kEps = 0x1p-24f;
    const __m256 sign = _mm256_set1_ps(-0.0f);
    return _mm256_add_ps(
        _mm256_mul_ps(_mm256_set1_ps(20.0f * kEps), _mm256_andnot_ps(sign, v)),
        _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(8.0f * kEps), ad), _mm256_set1_ps(t.base)));
}

// sourceColumn and sourceRow of lens_source_map.cpp, on single values.
ZK_AVX2_STEP __m256i column(__m256 v, __m256 rx) {
    return _mm256_cvttps_epi32(_mm256_add_ps(v, rx));
}
ZK_AVX2_STEP __m256i row(__m256 v, __m256 ry) {
    return _mm256_cvttps_epi32(_mm256_sub_ps(ry, v));
}

// The source both ends of v ± tol give, or -1 where they differ or `good` is off.
template <__m256i (*source)(__m256, __m256)>
ZK_AVX2_STEP __m256i decided(__m256 v, __m256 tol, __m256 offset, __m256i good) {
    const __m256i lo = source(_mm256_sub_ps(v, tol), offset);
    const __m256i hi = source(_mm256_add_ps(v, tol), offset);
    return _mm256_or_si256(lo,
                           _mm256_andnot_si256(_mm256_and_si256(_mm256_cmpeq_epi32(lo, hi), good),
                                               _mm256_set1_epi32(-1)));
}

// The offsets of eight sources, and in `undecided` the lanes where either
// coordinate is left open.
ZK_AVX2_STEP __m256i offsets(__m256i sx, __m256i sy, __m256i stride, unsigned& undecided) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bad = _mm256_or_si256(_mm256_cmpgt_epi32(zero, sx), _mm256_cmpgt_epi32(zero, sy));
    undecided = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(bad)));
    return _mm256_add_epi32(_mm256_mullo_epi32(sy, stride),
                            _mm256_add_epi32(sx, _mm256_add_epi32(sx, sx)));
}

ZK_AVX2_STEP void store(int32_t* to, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
}
// Lanes 0..7 at to[7] .. to[0]: a mirror's columns run the other way.
ZK_AVX2_STEP void storeReversed(int32_t* to, __m256i v) {
    store(to, _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)));
}

}  // namespace

// In three passes over the octets, each a short loop whose iterations the
// processor overlaps: the square roots and quotients of one octet wait on each
// other for about 90 cycles, which one loop over whole octets would spend idle.
ZK_AVX2 void octetOffsetsAvx2(const SingleColumns& columns, int32_t x, int32_t count,
                              const QuadRows& rows, const SingleOffset& rowTerms,
                              const SingleTerms& t, uint32_t* undecided) {
    alignas(32) float heights[kOctetRun * 8], vx[kOctetRun * 8], vy[kOctetRun * 8];
    // Step 1: K exact in double, then z² and z in single; z = 0 where z² is too
    // small for the bound.
    const __m256d rowK = _mm256_set1_pd(rowTerms.k);
    const __m256 scale = _mm256_set1_ps(t.heightScale), least = _mm256_set1_ps(t.minHeight2);
    for (int32_t i = 0; i < count; ++i) {
        const double* k = columns.k + x + 8 * i;
        const __m128 kLo = _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_loadu_pd(k), rowK));
        const __m128 kHi = _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_loadu_pd(k + 4), rowK));
        const __m256 zz = _mm256_mul_ps(_mm256_set_m128(kHi, kLo), scale);
        const __m256 high = _mm256_cmp_ps(zz, least, _CMP_GE_OQ);
        _mm256_store_ps(heights + 8 * i,
                        _mm256_and_ps(high, _mm256_sqrt_ps(_mm256_max_ps(zz, least))));
    }
    // Step 3 on both axes.
    const __m256 n2 = _mm256_set1_ps(t.n2);
    const __m256 dy = _mm256_set1_ps(rowTerms.d), dy2 = _mm256_set1_ps(rowTerms.d2),
                 n2m1dy2 = _mm256_set1_ps(rowTerms.n2m1d2);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at = x + 8 * i;
        const __m256 z = _mm256_load_ps(heights + 8 * i);
        const __m256 z2 = _mm256_mul_ps(z, z);
        const __m256 n2z2 = _mm256_mul_ps(n2, z2);
        _mm256_store_ps(vx + 8 * i,
                        estimate(_mm256_loadu_ps(columns.d + at), _mm256_loadu_ps(columns.d2 + at),
                                 _mm256_loadu_ps(columns.n2m1d2 + at), z, z2, n2z2));
        _mm256_store_ps(vy + 8 * i, estimate(dy, dy2, n2m1dy2, z, z2, n2z2));
    }
    // The sources, where the tolerance decides them, and their offsets.
    const __m256 rx = _mm256_set1_ps(t.rx), ry = _mm256_set1_ps(t.ry);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 slope = _mm256_set1_ps(kSingleSlope);
    const __m256i stride = _mm256_set1_epi32(t.stride);
    const __m256 ady = _mm256_andnot_ps(sign, dy);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at = x + 8 * i;
        const __m256 z = _mm256_load_ps(heights + 8 * i);
        const __m256 adx = _mm256_andnot_ps(sign, _mm256_loadu_ps(columns.d + at));
        // Step 4's slope on both axes (z = 0 fails it).
        const __m256 steep = _mm256_mul_ps(slope, z);
        const __m256i good = _mm256_castps_si256(
            _mm256_and_ps(_mm256_cmp_ps(_mm256_max_ps(adx, ady), steep, _CMP_LE_OQ),
                          _mm256_cmp_ps(z, _mm256_setzero_ps(), _CMP_GT_OQ)));
        const __m256 ex = _mm256_load_ps(vx + 8 * i), ey = _mm256_load_ps(vy + 8 * i);
        const __m256 tx = tolerance(ex, adx, t), ty = tolerance(ey, ady, t);
        const __m256i columnPlus = decided<&column>(ex, tx, rx, good);
        const __m256i columnMinus = decided<&column>(_mm256_xor_ps(ex, sign), tx, rx, good);
        const __m256i rowPlus = decided<&row>(ey, ty, ry, good);
        const __m256i rowMinus = decided<&row>(_mm256_xor_ps(ey, sign), ty, ry, good);
        const int32_t mirror = t.width - 8 - at;  // the mirrors of at + 7 .. at
        unsigned a, b, c, e;
        store(rows.top + at, offsets(columnPlus, rowPlus, stride, a));
        storeReversed(rows.top + mirror, offsets(columnMinus, rowPlus, stride, b));
        store(rows.bottom + at, offsets(columnPlus, rowMinus, stride, c));
        storeReversed(rows.bottom + mirror, offsets(columnMinus, rowMinus, stride, e));
        undecided[i] = a | b << 8 | c << 16 | e << 24;
    }
}
#endif

}  // namespace zk::lens
