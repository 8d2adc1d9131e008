// The run blend with AVX-512 (F, BW, DQ, VL), maze_run_blend_avx512.h: each sum of
// products by a multiply-add and an add.

#if defined(__x86_64__)

// gcc 12 takes the deliberately undefined start values inside its AVX-512 intrinsics
// for uninitialised ones; the pragmas come before the header so that they cover them.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include <immintrin.h>

#include "core/target_attributes.h"
#include "effects/maze/maze_runs.h"

#define ZK_RUN_BLEND_TARGET ZK_AVX512

namespace zk::maze {
namespace {

ZK_RUN_BLEND_TARGET inline __m512i biasedProducts(__m512i bias, __m512i pairs, __m512i weights) {
    return _mm512_add_epi32(_mm512_madd_epi16(pairs, weights), bias);
}
ZK_RUN_BLEND_TARGET inline __m256i biasedProducts(__m256i bias, __m256i pairs, __m256i weights) {
    return _mm256_add_epi32(_mm256_madd_epi16(pairs, weights), bias);
}

}  // namespace
}  // namespace zk::maze

#include "effects/maze/maze_run_blend_avx512.h"

namespace zk::maze {

void mazeWholeFrameRunsAvx512(ConstFrameView in, FrameView out, int32_t x0, int32_t x1, int32_t y0,
                              int32_t y1, MazeParams params, MazeContext& context) {
    wholeFrameRuns(&blendRunRow, in, out, x0, x1, y0, y1, params, context);
}

void mazeEffectAreaRunsAvx512(ConstFrameView in, FrameView out, AreaRect area, MazeParams params,
                              MazeContext& context) {
    effectAreaRuns(&blendRunRow, in, out, area, params, context);
}

void blendRunChunkAvx512(const uint8_t* samples, const uint8_t* pixels, const uint32_t* weights,
                         const double* columnDx, double dy, uint8_t* out) {
    blendChunkFrom(samples, {pixels, out, weights, columnDx, dy}, 0);
}

}  // namespace zk::maze

#undef ZK_RUN_BLEND_TARGET

#endif
