#pragma once
// The offsets of eight neighbouring columns of a lens row pair at once, decided in
// single precision (eight lanes) with a bound on how far refractPoint's value can
// lie from the single-precision closed form. Pixels the bound leaves open go to
// the double-precision quads (lens_map_quads.h), and from them to refractPoint.
//
// The bound, for one axis with offset d (a half-integer or integer, exact) and
// refractPoint's surface height z_d, index n >= 1, ε = 2^-24, u = 2^-53:
//
// 1. The surface height. With A = width, B = height, X = 2 dx, Y = 2 dy (integers),
//    q = 1 − dx²/rx² − dy²/ry² = K / (A²B²), K = A²B² − X²B² − Y²A². Where
//    A·B <= 2^26 every term is an integer below 2^53, so K is exact in double
//    (per-column and per-row parts, one subtraction). z² = K c with
//    c = R² / (A²B²): K and c rounded to single (ε each), their product (ε): z_s²
//    within 3 ε of z², and z_s = √(z_s²) within 2.5 ε of z (relative; 1.5 from the
//    root of the error, 1 from the root's rounding). refractPoint's q_d is within
//    4 u of q (two quotients below 1 and two differences), so where
//    q >= 2^-20 (checked) z_d is within 2^-31 of z: |z_s − z_d| <= 3 ε z.
// 2. Moving z. The closed form (lens_refraction_estimate.h) is
//    v(d, z) = d g(t), t = z / |d|, g(t) = (1 + t²) / (1 + t S), S = √(n² − 1 + n² t²),
//    so z ∂v/∂z = d t g'(t). With N = 1 + t², D = 1 + t S, D' = S + n²t²/S <= 2S
//    (n²t² <= S²) and S >= t: t g' = (2t² D − t N D') / D², a difference of two
//    terms >= 0, each below 2: 2t²/D <= 2t²/(1 + t²) < 2, and
//    t N D'/D² <= [2tS / (1 + tS)] [(1 + t²) / (1 + tS)] < 2. So |∂v/∂z| <= 2|d|/z,
//    and |v(d, z_s) − v(d, z_d)| <= 2|d| · 3 ε z / (z (1 − 3 ε)) < 6.01 ε |d|.
// 3. The closed form in single precision at z_s. Every operand is positive (d²,
//    z², n² − 1, n², zW), so each rounding adds its ε relatively: h² within 2 ε, W
//    within 3 ε (its radicand's two products, their sum, the root), zW + d² within
//    5 ε, d h² within 3 ε, their quotient within 9 ε of v(d, z_s): |v_s − v| <= 9.01 ε |v|;
//    n² and n² − 1 rounded to single count among the products' roundings.
// 4. The trigonometry. lens_refraction_estimate.h bounds refractPoint's value
//    against the closed form at z_d by 29 u (a + 1)² (z + (d − v)²/z) + 8 u |d|,
//    a = (|d| + z)/z. Where |d| <= 63 z_s (checked), a + 1 < 66 and, as v lies
//    between 0 and d, (d − v)²/z <= d²/z < 64 |d|: the term is below
//    29 u 66² (R + 64 dmax) + 8 u dmax for the largest semi-axis dmax.
// 5. The interval. v_s ± tol are rounded once more (ε (|v_s| + tol)), then go
//    through the same monotonic float steps as lensSource.
// The tolerance used, 20 ε |v_s| + 8 ε |d| + twice the term of 4, covers the sum
// (10.01 ε |v| + 6.01 ε |d| + term 4 + the rounding of 5 and of the tolerance's own
// three operations).

#include <cstdint>

#include "effects/lens/lens_map_quads.h"

namespace zk::lens {

inline constexpr float kSingleSlope = 63.0f;  // |d| <= 63 z, step 4
inline constexpr double kSingleMinQ = 0x1p-20;

// What the single-precision decisions of one map need, computed once.
struct SingleTerms {
    float n2m1, n2;     // n² − 1 and n², rounded to single
    float heightScale;  // c = R² / (A²B²)
    float minHeight2;   // z² below which step 1's bound is not claimed
    float base;         // twice the term of step 4
    float rx, ry;
    int32_t width, stride;
    // Whether a rectangle of this size keeps step 1's integers below 2^53.
    static bool fits(int32_t width, int32_t height) {
        return int64_t{width} * height <= (int64_t{1} << 26);
    }
    static SingleTerms of(int32_t width, int32_t height, double index, ptrdiff_t stride);
};

// The terms of one column or row offset d: d, d², (n² − 1) d² in single, and the
// part of K the offset gives (A²B² − X²B² for a column, Y²A² for a row).
struct SingleOffset {
    float d, d2, n2m1d2;
    double k;
};
SingleOffset singleColumn(int32_t width, int32_t height, float dx, const SingleTerms& t);
SingleOffset singleRow(int32_t width, float dy, const SingleTerms& t);

// The estimate of one point as each lane computes it, in plain code (for tests):
// the closed form and its tolerance on both axes, and the surface height; false
// where the bound is not claimed (the point goes to the quads).
struct SingleAxis {
    float v, tol;
};
struct SinglePoint {
    SingleAxis x, y;
    float z;
};
bool singlePoint(const SingleOffset& column, const SingleOffset& row, const SingleTerms& t,
                 SinglePoint& out);

// Structure of arrays over the columns of the left half.
struct SingleColumns {
    const float* d;
    const float* d2;
    const float* n2m1d2;
    const double* k;
};

#if defined(__x86_64__)
// The most octets one call takes.
inline constexpr int32_t kOctetRun = 32;
// Octets i < count: columns x + 8i .. x + 8i + 7, all inside the lens, and their
// mirrors, in both rows of `rows`, whose row offset has the terms `row`. Writes
// the offsets of every decided pixel and returns the others in undecided[i],
// bit k: (x + 8i + k, top), 8 + k: its mirror in the top row, 16 + k and 24 + k
// the same in the bottom row.
void octetOffsetsAvx2(const SingleColumns& columns, int32_t x, int32_t count, const QuadRows& rows,
                      const SingleOffset& row, const SingleTerms& t, uint32_t* undecided);
#endif

}  // namespace zk::lens
