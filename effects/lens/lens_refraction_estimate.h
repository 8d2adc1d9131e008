#pragma once
// The refraction of one axis in closed form, with a bound on how far the
// trigonometric computation of refractPoint (lens_geometry.cpp) can lie from it.
// The map builder decides a source pixel from the estimate wherever every value
// within the bound lands on the same pixel, and computes the point with
// refractPoint itself elsewhere, so the map holds exactly refractPoint's pixels.
//
// The closed form. With h² = d² + z², refractPoint computes
//   α = π/2 − acos(d / h) = asin(d / h),  β = asin(sin α / n),
//   v = d − z tan(α − β).
// tan α = d / z and tan β = d / √(n²h² − d²); expanding tan(α − β) gives
//   v = d h² / (z W + d²),  W = √((n² − 1) d² + n² z²),
// where every term under the root and in the denominator is positive for n >= 1:
// no cancellation, so each operation adds at most one rounding and the estimate
// is within 12 units of rounding (u = 2^-53) of v; 64 u |v| is allowed.
//
// The trigonometric computation. Let a = (|d| + z) / z >= h / z and require
// a <= kMaxSlope, so that 1 − |d / h| >= 1 / (2 kMaxSlope²) stays far above every
// rounding error below and first-order error propagation holds to within 1 %.
// Each library function (acos, sin, asin, tan) is taken to be within 4 u of its
// value (glibc documents at most 1 or 2 ulp). Then, following the steps:
//   d / h has an error of at most 4 u; acos multiplies it by 1 / √(1 − (d/h)²)
//   = h / z <= a; with its own error and π/2's rounding, α is within
//   4.1 u a + 17 u; sin α / n within (that + 5 u) / n; asin multiplies by
//   1 / √(1 − s²) <= h / z again (|s| <= |d / h| as n >= 1), so β is within
//   1.01 a (α's bound + 5 u) + 7 u, and α − β within 28 u (a + 1)². tan then
//   multiplies by sec²(α − β) = 1 + ((d − v) / z)² (as z tan(α − β) = d − v),
//   and the last product and difference add 8 u |d|:
//     |v_trig − v| <= 29 u (a + 1)² (z + (d − v)² / z) + 8 u |d|.
// The bound used is 1024 u (a + 1)² (z + (d − v)² / z + |d|) + 64 u |v|: more
// than 30 times the sum, and still far below a pixel: about one pixel in a
// thousand goes to refractPoint (measured), nearly all of them at the rim.

#include <cmath>

namespace zk::lens {

inline constexpr double kUnitRoundoff = 0x1p-53;
// Points whose surface is steeper than this (very near the rim) are left to
// refractPoint.
inline constexpr double kMaxSlope = 1024.0;

struct AxisEstimate {
    double v;    // where the ray through d comes from, on the same axis
    double tol;  // refractPoint's value lies within v ± tol
};

// The refractive index's terms the estimate uses, computed once per map.
struct IndexTerms {
    double n2;    // n²
    double n2m1;  // n² − 1, as (n − 1)(n + 1): exact for n in [1, 2] but for the product
    static IndexTerms of(double n) { return {n * n, (n - 1.0) * (n + 1.0)}; }
};

// False where the point is too near the rim for the bound (refractPoint decides).
// `invZ` is 1 / z, shared by the two axes of a point (its rounding is far inside
// the bound's margin).
inline bool estimateAxis(double d, double z, double invZ, IndexTerms index, AxisEstimate& out) {
    const double ad = std::fabs(d);
    if (ad + z > kMaxSlope * z) return false;
    const double d2 = d * d;
    const double z2 = z * z;
    const double h2 = d2 + z2;
    const double w = std::sqrt(index.n2m1 * d2 + index.n2 * z2);
    const double v = d * h2 / (z * w + d2);
    const double a1 = ad * invZ + 2.0;  // a + 1
    const double e = d - v;
    out.v = v;
    out.tol = 1024.0 * kUnitRoundoff * a1 * a1 * (z + e * e * invZ + ad) +
              64.0 * kUnitRoundoff * std::fabs(v);
    return true;
}

}  // namespace zk::lens
