#pragma once
// The Rain routines that touch every cell or pixel, as a table of kernels: filled
// with the reference first, then overridden by faster versions that give the same
// bytes.

#include <cstddef>
#include <cstdint>

#include "core/frame.h"
#include "core/kernel_variants.h"
#include "core/slice_executor.h"

namespace zk {

// The height field at half the frame resolution: cell (gx, gy) belongs to the 2 × 2
// block whose first pixel is (2·gx, 2·gy). The three grids lie row by row in one
// allocation; their border cells are zero and never written.
struct RainGrids {
    int32_t columns = 0;  // GW = W / 2 + 1
    int32_t rows = 0;     // GH = H / 2 + 1
    int32_t* current = nullptr;
    int32_t* previous = nullptr;
    int32_t* scratch = nullptr;
    // Every height of every grid is zero, and so is the map: true from stream start
    // until the first drop. A wave step then changes nothing and the map stays zero,
    // so kernels may skip both; false promises nothing.
    bool flat = false;

    size_t index(int32_t gx, int32_t gy) const {
        return static_cast<size_t>(gy) * static_cast<size_t>(columns) + static_cast<size_t>(gx);
    }
};

// Per grid cell the pair (dx, dy) of displacements in pixels, row by row; the last
// column and the last row stay zero.
struct RainMap {
    int32_t columns = 0;
    int32_t rows = 0;
    int8_t* cells = nullptr;  // 2 × columns × rows values
};

// Blocks whose first pixel (x, y) satisfies xMin <= x <= xMax and yMin <= y <= yMax
// are rendered; the others are not written.
struct BlockBounds {
    int64_t xMin, xMax, yMin, yMax;
};

// One wave step: afterwards `current` holds the new heights and `previous` the
// heights that were current. Which third of the block holds which grid is the
// kernel's choice (the reference smooths into the previous grid and swaps the two;
// a kernel may instead smooth into the scratch grid and rotate all three). Borders
// stay zero. Rows may run in slices on `slices`.
using RainWaveStepKernel = void (*)(RainGrids& grids, SliceExecutor& slices);
// The displacement map from the current grid through the signed-square table.
using RainMapKernel = void (*)(const RainGrids& grids, const int32_t squares[256], RainMap map,
                               SliceExecutor& slices);
// Renders the 2 × 2 blocks within `bounds`; `map` matches the frame size.
using RainRenderKernel = void (*)(ConstFrameView in, FrameView out, const RainMap& map,
                                  BlockBounds bounds, SliceExecutor& slices);

// `steps` (at least 1) wave steps, then the displacement map of the heights they
// leave: the grids and map of waveStep `steps` times followed by displacementMap,
// in fewer passes over the grids where a kernel can.
using RainWaveStepsAndMapKernel = void (*)(RainGrids& grids, int32_t steps,
                                           const int32_t squares[256], RainMap map,
                                           SliceExecutor& slices);

struct RainKernels {
    RainWaveStepKernel waveStep;
    RainMapKernel displacementMap;
    RainRenderKernel render;
    RainWaveStepsAndMapKernel waveStepsAndMap;
};

const RainKernels& rainReferenceKernels();
// Every variant, reference first (kernel_variants.h): rows in slices, in plain C++
// and with the wider instruction sets.
const KernelVariants<RainKernels>& rainKernelVariants();
// The variant this machine and the CPU mask allow.
const RainKernels& rainKernels();

}  // namespace zk
