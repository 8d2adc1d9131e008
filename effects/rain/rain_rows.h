#pragma once
// The Rain kernels' work on one row, in versions for instruction sets chosen at
// run time. The sliced kernels (rain_sliced.cpp) decide which rows run where; these
// routines only compute them, each giving the bytes of the reference.

#include <cstdint>

#include "effects/rain/rain_kernels.h"

namespace zk::rain {

// The pixel rows and columns a render covers, resolved from the block bounds.
struct RenderSpan {
    int32_t xFirst;  // first block's column (even)
    int32_t xLast;   // last block's column (even, at most W - 2)
    // Sample offsets from `in.base` fit in 32 bits, and the highest offset at which
    // a four-byte read stays inside the input buffer.
    bool offsetsFit;
    ptrdiff_t wideReadLimit;
};

using RenderRowKernel = void (*)(ConstFrameView in, FrameView out, const RainMap& map, int32_t y,
                                 const RenderSpan& span);

struct RowKernels {
    // Step 1 of a wave step for one interior row: the scratch heights of columns
    // 1 .. columns − 2 from the current rows above, at and below it and the
    // previous grid's row at it.
    void (*propagate)(const int32_t* up, const int32_t* mid, const int32_t* down,
                      const int32_t* before, int32_t* out, int32_t columns);
    // Step 2 for one interior row: the smoothed heights of columns 1 .. columns − 2
    // from the scratch rows above, at and below it.
    void (*smooth)(const int32_t* up, const int32_t* mid, const int32_t* down, int32_t* out,
                   int32_t columns);
    // propagate for an interior row into `next`, then smooth for the row above it
    // from the scratch rows `above`, `at` and `next`, into `out`: both steps of one
    // row in one pass.
    void (*propagateAndSmooth)(const int32_t* up, const int32_t* mid, const int32_t* down,
                               const int32_t* before, int32_t* next, const int32_t* above,
                               const int32_t* at, int32_t* out, int32_t columns);
    // Map row gy (0 .. rows - 2) for the signed-square table (isSignedSquareTable).
    void (*mapRow)(const RainGrids& grids, RainMap map, int32_t gy);
    // The blocks of block row y (even) from span.xFirst to span.xLast.
    RenderRowKernel renderRow;
};

// Plain C++ rows.
const RowKernels& portableRows();
#if defined(__x86_64__)
const RowKernels& avx2Rows();
// AVX-512 F, BW, DQ and VL with BMI2 for the wave and map rows; the AVX2 render row.
const RowKernels& avx512Rows();
// The same with the AVX-512 render row, which needs VBMI too and hands some
// blocks to the AVX2 row.
const RowKernels& avx512VbmiRows();
RenderRowKernel avx512VbmiRenderRow();
#endif

// The low byte of the table entry of slope index j, read as a signed byte.
inline int8_t slopeByte(const int32_t squares[256], uint32_t j) {
    return static_cast<int8_t>(static_cast<uint8_t>(squares[j & 255]));
}

// Map row gy through any table.
void mapRowLookup(const RainGrids& grids, const int32_t squares[256], RainMap map, int32_t gy);

// True when the table's low bytes are those of s · |s| for the signed byte s of
// each index, which the vector rows compute instead of looking them up.
bool isSignedSquareTable(const int32_t squares[256]);

}  // namespace zk::rain
