#pragma once
// The conversions between 8-bit 4:2:0 video (BT.601, limited range) and the
// filters' 24-bit BGR rows, in integer arithmetic of our own so that the same
// input gives the same bytes on every machine (FFmpeg's fast converters use
// other arithmetic on each instruction set; its exact mode is 20-30 times slower).
//
// To BGR: C = Y - 16, D = U - 128, E = V - 128, each 2 × 2 block of pixels
// sharing its chroma sample;
//   B = clamp((298 C + 516 D + 128) >> 8)
//   G = clamp((298 C - 100 D - 208 E + 128) >> 8)
//   R = clamp((298 C + 409 E + 128) >> 8)
// To 4:2:0: Y = ((66 R + 129 G + 25 B + 128) >> 8) + 16 per pixel; U and V from
// the sums of the block's four pixels (Rs, Gs, Bs):
//   U = ((-38 Rs - 74 Gs + 112 Bs + 512) >> 10) + 128
//   V = ((112 Rs - 94 Gs - 18 Bs + 512) >> 10) + 128
// The SIMD rows compute the same integers (no rounding is involved anywhere),
// and a test compares them with the plain rows.

#include <cstdint>

namespace zk::cli::yuv {

// One picture row: `y` has `width` samples, `u` and `v` (width + 1) / 2.
using ToBgrRow = void (*)(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* bgr,
                          int width);
// Two picture rows (`bgr0` above `bgr1`) into two luma rows and one chroma row;
// `width` is even.
using ToYuvRows = void (*)(const uint8_t* bgr0, const uint8_t* bgr1, uint8_t* y0, uint8_t* y1,
                           uint8_t* u, uint8_t* v, int width);

void toBgrRowPlain(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* bgr, int width);
void toYuvRowsPlain(const uint8_t* bgr0, const uint8_t* bgr1, uint8_t* y0, uint8_t* y1, uint8_t* u,
                    uint8_t* v, int width);

// The fastest rows this machine runs (the plain ones where it has no AVX2).
ToBgrRow bestToBgrRow();
ToYuvRows bestToYuvRows();
// The AVX2 rows, or null where the machine has none (for the equality test).
ToBgrRow avx2ToBgrRow();
ToYuvRows avx2ToYuvRows();

}  // namespace zk::cli::yuv
