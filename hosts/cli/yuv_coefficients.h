#pragma once
// The integer coefficients of the command's own conversions between 8-bit YUV
// and 24-bit BGR, one set per matrix and range. Every value is the exact
// coefficient times 256 rounded to the nearest integer (the luma weights then
// nudged to the sum that maps white to white; of the chroma weights, the half
// weight of blue in U and red in V is kept and the other two are nudged to the
// zero sum that gives grey neutral chroma): the same integers on every machine
// give the same bytes.
//
// With Kr and Kb the matrix's red and blue luma weights (Kg = 1 - Kr - Kb), s the
// chroma scale (255/224 limited, 1 full) and t the luma scale (255/219 limited,
// 1 full), to BGR from C = Y - yOffset, D = U - 128, E = V - 128:
//   B = clamp((yScale C + bU D + 128) >> 8)            yScale = 256 t, bU = 512 (1 - Kb) s
//   G = clamp((yScale C + gU D + gV E + 128) >> 8)     gU = -512 (1 - Kb) Kb / Kg s,
//                                                      gV = -512 (1 - Kr) Kr / Kg s
//   R = clamp((yScale C + rV E + 128) >> 8)            rV = 512 (1 - Kr) s
// and to YUV, luma per pixel and chroma from the sums (Rs, Gs, Bs) of a 2 x 2 block:
//   Y = ((yR R + yG G + yB B + 128) >> 8) + yOffset    (yR, yG, yB) = 256 (Kr, Kg, Kb) / t
//   U = clamp(((uR Rs + uG Gs + uB Bs + 512) >> 10) + 128)
//   V = clamp(((vR Rs + vG Gs + vB Bs + 512) >> 10) + 128)
// with uB = vR = 128 / s, (uR, uG) = -uB (Kr, Kg) / (1 - Kb), (vG, vB) = -vR (Kg, Kb) / (1 - Kr).
// BT.601 limited range gives the integers the command has always used.

#include <cstdint>

namespace zk::cli::yuv {

// The luma/chroma matrices the rows know: BT.601 (525 and 625 lines share it),
// BT.709 and BT.2020 non-constant luminance.
enum class Matrix { Bt601, Bt709, Bt2020 };
enum class Range { Limited, Full };

struct Coefficients {
    int16_t yScale, bU, gU, gV, rV;  // to BGR
    int16_t yR, yG, yB;              // to luma
    int16_t uR, uG, uB;              // to U
    int16_t vR, vG, vB;              // to V
    uint8_t yOffset;                 // 16 limited, 0 full
};

const Coefficients& coefficientsOf(Matrix matrix, Range range);

}  // namespace zk::cli::yuv
