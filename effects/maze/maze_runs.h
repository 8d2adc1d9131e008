#pragma once
// Maze through runs: inside one wedge of one row the samples are the row's pixels
// shifted by one vector, so a row is a few runs of a base offset and a step, and
// the blend reads its samples as one contiguous window. Same bytes as the reference.

#include <cstdint>

#include "effects/maze/maze_kernels.h"

namespace zk::maze {

// A weight r in the form the run blend multiplies with: W = round(r × 2^22) split
// as W = hi × 2^7 + lo, lo in the low and hi in the high 16 bits, so that one
// multiply-add of (d, d × 2^7) gives d × W. lo also tells what a sample equal to
// its pixel gives (d = 0, where the blend multiplies (1, 0) instead): lo ≥ 2^14
// when keepsEqualBytes(r) proves trunc(Q × r + Q × (1 − r)) = Q for every byte
// value Q, lo < 2^8 (unsure: the exact blend decides) otherwise. Valid for r in [0, 1 + 2^−23];
// pairWeightFits says whether r is.
uint32_t pairWeightOf(double r);
bool pairWeightFits(double r);

#if defined(__x86_64__)
void mazeWholeFrameRunsAvx2(ConstFrameView in, FrameView out, int32_t x0, int32_t x1, int32_t y0,
                            int32_t y1, MazeParams params, MazeContext& context);
void mazeEffectAreaRunsAvx2(ConstFrameView in, FrameView out, AreaRect area, MazeParams params,
                            MazeContext& context);

// Blends pixels 0 .. 15 of a row: the samples are the 48 bytes at `samples`, the
// pixels the 48 at `pixels`, the weights pairWeightOf of each pixel; pixels whose
// bytes the fixed point cannot decide are blended with sqrt(dx × dx + dy × dy),
// dx = columnDx[i]. Exposed for the tests, which aim at those pixels.
void blendRunChunkAvx2(const uint8_t* samples, const uint8_t* pixels, const uint32_t* weights,
                       const double* columnDx, double dy, uint8_t* out);

// The same with AVX-512 (F, BW, DQ, VL): the same bytes, fewer instructions a chunk.
void mazeWholeFrameRunsAvx512(ConstFrameView in, FrameView out, int32_t x0, int32_t x1, int32_t y0,
                              int32_t y1, MazeParams params, MazeContext& context);
void mazeEffectAreaRunsAvx512(ConstFrameView in, FrameView out, AreaRect area, MazeParams params,
                              MazeContext& context);
void blendRunChunkAvx512(const uint8_t* samples, const uint8_t* pixels, const uint32_t* weights,
                         const double* columnDx, double dy, uint8_t* out);

// The same with the 16-bit dot products of AVX-512 VNNI as well, which add the
// bias of the exactness test inside the multiply-add (kCpuAvx512Vnni).
void mazeWholeFrameRunsAvx512Vnni(ConstFrameView in, FrameView out, int32_t x0, int32_t x1,
                                  int32_t y0, int32_t y1, MazeParams params, MazeContext& context);
void mazeEffectAreaRunsAvx512Vnni(ConstFrameView in, FrameView out, AreaRect area,
                                  MazeParams params, MazeContext& context);
void blendRunChunkAvx512Vnni(const uint8_t* samples, const uint8_t* pixels, const uint32_t* weights,
                             const double* columnDx, double dy, uint8_t* out);
#endif

}  // namespace zk::maze
