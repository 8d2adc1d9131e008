#pragma once
// The conversions between 8-bit 4:2:0 video and the filters' 24-bit BGR rows,
// in integer arithmetic of our own so that the same input gives the same bytes
// on every machine (FFmpeg's fast converters use other arithmetic on each
// instruction set; its exact mode is 20-30 times slower). The coefficients of
// the matrix and range (yuv_coefficients.h) are an argument of every row.
//
// To BGR, each 2 × 2 block of pixels shares its chroma sample; to 4:2:0, luma
// is per pixel and the chroma of a block comes from the sums of its four pixels.
// The chroma sample keeps its place either way: the four pixels that show it are
// the four that make it again, so a file's chroma siting stays true.
// The SIMD rows compute the same integers (no rounding is involved anywhere),
// and a test compares them with the plain rows.

#include <cstdint>

#include "hosts/cli/yuv_coefficients.h"

namespace zk::cli::yuv {

// One picture row: `y` has `width` samples, `u` and `v` (width + 1) / 2.
using ToBgrRow = void (*)(const Coefficients& k, const uint8_t* y, const uint8_t* u,
                          const uint8_t* v, uint8_t* bgr, int width);
// Two picture rows (`bgr0` above `bgr1`) into two luma rows and one chroma row;
// `width` is even.
using ToYuvRows = void (*)(const Coefficients& k, const uint8_t* bgr0, const uint8_t* bgr1,
                           uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, int width);

void toBgrRowPlain(const Coefficients& k, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                   uint8_t* bgr, int width);
void toYuvRowsPlain(const Coefficients& k, const uint8_t* bgr0, const uint8_t* bgr1, uint8_t* y0,
                    uint8_t* y1, uint8_t* u, uint8_t* v, int width);

// The fastest rows this machine runs (the plain ones where it has no AVX2).
ToBgrRow bestToBgrRow();
ToYuvRows bestToYuvRows();
// The AVX2 rows, or null where the machine has none (for the equality test).
ToBgrRow avx2ToBgrRow();
ToYuvRows avx2ToYuvRows();

}  // namespace zk::cli::yuv
