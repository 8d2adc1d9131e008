#pragma once
// The individual Bump Map kernels behind the table, and the per-pixel rule that the
// reference and the edges of the faster kernels share.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "effects/bumpmap/bumpmap_kernels.h"

namespace zk::bumpmap {

// The shade of one pixel from its gradient. 64-bit where a restored Ambient outside
// 0 .. 255 would overflow 32 bits; in range every value fits 32 bits.
inline int64_t shadeOf(int32_t nx, int32_t ny, bool flat, const BumpLighting& light,
                       int32_t ambient) {
    if (flat) return light.lz;
    const int32_t d = light.lx * nx + light.ly * ny + light.nzLz;
    if (d < 0) return static_cast<int32_t>(ambient * light.compensation);
    const int32_t length2 = nx * nx + ny * ny + light.nz2;
    const int32_t shade = static_cast<int32_t>(d / std::sqrt(static_cast<double>(length2)));
    int32_t t = static_cast<int32_t>(light.compensation * 255.0 - shade);
    if (t < 0) t = 0;
    return shade + (int64_t{ambient} * t) / 255;
}

// Shades column x of a row of n pixels, its neighbours wrapping inside the row.
inline void shadeColumn(const uint8_t* in, uint8_t* out, int32_t n, int32_t x, const uint8_t* m1,
                        const uint8_t* m2, const uint8_t* m3, const BumpLighting& light,
                        int32_t ambient) {
    const int32_t x1 = x == 0 ? n - 1 : x - 1;
    const int32_t x3 = x == n - 1 ? 0 : x + 1;
    int32_t nx = 0, ny = 0;
    bool flat = x == 0;  // the first column is lit as flat whatever its neighbours
    if (!flat) {
        nx = m1[x1] + m2[x1] + m3[x1] - m1[x3] - m2[x3] - m3[x3];
        ny = m3[x1] + m3[x] + m3[x3] - m1[x1] - m1[x] - m1[x3];
        flat = nx == 0 && ny == 0;
    }
    const int64_t shade = shadeOf(nx, ny, flat, light, ambient);
    const ptrdiff_t i = static_cast<ptrdiff_t>(x) * 3;
    // The low 8 bits: only a restored Ambient pushes the quotient past 255.
    for (int k = 0; k < 3; ++k) out[i + k] = static_cast<uint8_t>((in[i + k] * shade) / 255);
}

// The lit shade of the vector kernels, trunc(d / sqrt(q)) evaluated in double, comes
// from a single-precision estimate that decides it in all but a few lanes:
//
// d = lx·nx + ly·ny + nz·lz and q = nx² + ny² + nz² are integers with |d| < 2^20 and
// 1 <= q < 2^22 for a sloped lane (|lx|, |ly| <= 255, |nx|, |ny| <= 765,
// |nz| <= 1530, 0 <= lz <= 255), exact in single precision. est = d / sqrt(q), the
// square root and the quotient each rounded once (relative 2^-24), is within
// (1 + 2^-24) / (1 - 2^-24) - 1 < 1.193e-7 relative of d / sqrt(q). By Cauchy-Schwarz
// |d| / sqrt(q) <= |(lx, ly, lz)| < 255.001 (each term truncates 255 times a unit
// vector's coordinate, computed in double), so est is within 3.05e-5 of it, and the
// double quotient within 1e-13 of it. est ∓ kEstimateMargin (2^-14 = 6.10e-5) are
// rounded by at most 2^-17 = 7.7e-6 (they are below 256). When d >= 0 and both
// truncate to the same integer k, the quotient lies below
// k + 1 - (6.10e-5 - 7.7e-6 - 3.05e-5) < k + 1 - 2.2e-5 and, by as much, above k (for
// k = 0 it is not negative anyway), so the double quotient truncates to k as well.
// The lanes where the two differ (a quotient within about kEstimateMargin of an
// integer, one lane in eight thousand) are computed by the reference's double rule.
//
// The kernels run only with Ambient in 0 .. 255 and a light at or above the picture
// plane: every shade is then 0 .. 255 and 16-bit lanes hold every term. The
// remainder max(trunc(255·sin(el) − shade), 0) equals max(trunc(255·sin(el)) − shade, 0)
// for an integer shade: the subtraction is exact when it is not negative, and a
// negative difference clamps to 0 either way.
inline constexpr float kEstimateMargin = 1.0f / 16384;

// The lighting terms the vector kernels broadcast to their lanes.
struct LaneTerms {
    int32_t lxly;  // lx in the low 16 bits, ly in the high
    int32_t nzLz, nz2;
    // The flat and the facing-away shades, Ambient and trunc(255·sin(el)).
    int16_t lz, away, ambient, remainderBase;
};

// The terms, or nothing where the vector kernels do not hold (Ambient outside 0 .. 255
// or a light below the picture plane: only restored values give either).
inline std::optional<LaneTerms> laneTermsOf(const BumpLighting& light, int32_t ambient) {
    if (ambient < 0 || ambient > 255 || !(light.compensation >= 0.0)) return std::nullopt;
    return LaneTerms{static_cast<int32_t>(static_cast<uint32_t>(light.ly) << 16 |
                                          (static_cast<uint32_t>(light.lx) & 0xFFFFu)),
                     light.nzLz,
                     light.nz2,
                     static_cast<int16_t>(light.lz),
                     static_cast<int16_t>(ambient * light.compensation),
                     static_cast<int16_t>(ambient),
                     static_cast<int16_t>(light.compensation * 255.0)};
}

void greyRowReference(const uint8_t* pixels, int32_t n, const uint8_t* heights, uint8_t* out);
void shadeRowReference(const uint8_t* in, uint8_t* out, int32_t n, const uint8_t* m1,
                       const uint8_t* m2, const uint8_t* m3, const BumpLighting& light,
                       int32_t ambient);

void greyRowInteger(const uint8_t* pixels, int32_t n, const uint8_t* heights, uint8_t* out);

// The height tables the lighting makes, which vector rows apply without a lookup.
enum class HeightTable { Identity, Inverted, Other };
HeightTable heightTableOf(const uint8_t* heights);

#if defined(__x86_64__)
void greyRowAvx2(const uint8_t* pixels, int32_t n, const uint8_t* heights, uint8_t* out);
// The quotient found from the single-precision estimate above, sixteen lanes at a time.
void shadeRowAvx2Estimated(const uint8_t* in, uint8_t* out, int32_t n, const uint8_t* m1,
                           const uint8_t* m2, const uint8_t* m3, const BumpLighting& light,
                           int32_t ambient);
// Heights 32 pixels and shades 64 columns at a time.
void greyRowAvx512(const uint8_t* pixels, int32_t n, const uint8_t* heights, uint8_t* out);
void shadeRowAvx512(const uint8_t* in, uint8_t* out, int32_t n, const uint8_t* m1,
                    const uint8_t* m2, const uint8_t* m3, const BumpLighting& light,
                    int32_t ambient);
#endif

}  // namespace zk::bumpmap
