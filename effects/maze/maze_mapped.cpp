// Maze through a per-geometry map: the trigonometry of every pixel is done once
// per geometry, each frame only gathers and blends. Same bytes as the reference.

#include <limits>

#include "core/frame_slices.h"
#include "effects/maze/maze_blend.h"
#include "effects/maze/maze_kernels.h"
#include "effects/maze/maze_row_runs.h"
#include "effects/maze/maze_runs.h"
#include "effects/maze/maze_wedge.h"
#include "effects/maze/maze_wedge_finder.h"

namespace zk {
namespace {

using maze::WedgeGeometry;
using maze::WedgeRect;

// Offsets are 32-bit: frames whose bytes do not fit go to the reference.
bool offsetsFit(ConstFrameView in) {
    const int64_t span = static_cast<int64_t>(in.height) * (in.stride < 0 ? -in.stride : in.stride);
    return span < std::numeric_limits<int32_t>::max();
}

// Which weight form a kernel set blends with: doubles, or fixed point with the
// row and column offsets of the exact weight.
enum class Weights { exact, fixed };

template <Weights weights>
void buildMap(ConstFrameView in, const WedgeRect& rect, MazeParams params, MazeContext& context) {
    MazeMap& map = context.map;
    const int32_t w = rect.xEnd - rect.xBegin;
    const int32_t h = rect.yEnd - rect.yBegin;
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    map.sampleOffset.resize(pixels);
    const WedgeGeometry geometry(rect, params);
    const maze::WedgeFinder finder(geometry, params.divisions);
    const MazeMap::WeightsKey weightsKey{w, h, weights == Weights::fixed ? 1 : 0};
    const bool keepWeights = map.weightsKey == weightsKey;
    map.weightsKey = {};
    if constexpr (weights == Weights::fixed) {
        map.weight = {};
        map.fixedWeight.resize(static_cast<size_t>(w) * static_cast<size_t>(h / 2 + 1));
        map.columnDx.resize(static_cast<size_t>(w));
        map.rowDy.resize(static_cast<size_t>(h));
        for (int32_t x = rect.xBegin; x < rect.xEnd; ++x)
            map.columnDx[x - rect.xBegin] = geometry.columnOffset(x);
        for (int32_t j = 0; j < h; ++j) map.rowDy[j] = geometry.rowOffset(rect.yBegin + j);
    } else {
        map.fixedWeight = {};
        map.columnDx = {};
        map.rowDy = {};
        map.weight.resize(pixels);
    }
    // Offsets count from buffer row 0 (negative for a negative stride).
    const maze::SamplePlace place{in.pixel(rect.originX, rect.originY) - in.base, in.stride};
    context.slices.run(rect.yEnd - rect.yBegin, [&](int32_t begin, int32_t end) {
        std::vector<MazeMap::Run> runs;
        int32_t rowWedge = 0;  // of the first pixel of the row before
        for (int32_t j = begin; j < end; ++j) {
            const int32_t y = rect.yBegin + j;
            const double dy = geometry.rowOffset(y);
            const size_t first = static_cast<size_t>(j) * w;
            maze::rowRuns(finder, rect, place, y, dy, rowWedge, runs);
            for (const MazeMap::Run& run : runs)
                for (int32_t x = run.begin; x < run.end; ++x)
                    map.sampleOffset[first + x] = run.sample + run.step * (x - run.begin);
            // Rows j and h − j (and columns x and their mirrors, below) lie at opposite
            // offsets from the centre: exact half-integers times 1 / R, so their
            // weights are equal doubles. Fixed weights are kept for rows 0 .. h / 2.
            if (keepWeights) continue;
            if constexpr (weights == Weights::fixed) {
                if (j > h / 2) continue;
                uint32_t* fixedRow = map.fixedWeight.data() + first;
                for (int32_t x = 0; x < w; ++x)
                    fixedRow[x] = x > w / 2 ? fixedRow[w - x]
                                            : maze::fixedWeightOf(WedgeGeometry::weightOf(
                                                  geometry.columnOffset(rect.xBegin + x), dy));
            } else {
                for (int32_t x = 0; x < w; ++x)
                    map.weight[first + x] =
                        WedgeGeometry::weightOf(geometry.columnOffset(rect.xBegin + x), dy);
            }
        }
    });
    map.weightsKey = weightsKey;
}

// Offset from buffer row 0 of the last byte at which a 4-byte read stays inside the
// input buffer.
ptrdiff_t wideReadLimit(ConstFrameView in) {
    const ptrdiff_t lastRow = in.stride > 0 ? static_cast<ptrdiff_t>(in.height - 1) * in.stride : 0;
    return lastRow + static_cast<ptrdiff_t>(in.rowBytes()) - 4;
}

template <Weights weights>
void blendFromMap(ConstFrameView in, FrameView out, const WedgeRect& rect, MazeContext& context,
                  maze::BlendRowFn blendRow) {
    const MazeMap& map = context.map;
    const int32_t w = rect.xEnd - rect.xBegin;
    const ptrdiff_t readLimit = wideReadLimit(in);
    context.slices.run(rect.yEnd - rect.yBegin, [&](int32_t begin, int32_t end) {
        for (int32_t j = begin; j < end; ++j) {
            const int32_t y = rect.originY + rect.yBegin + j;
            const size_t first = static_cast<size_t>(j) * w;
            maze::BlendRow row{in.base,
                               map.sampleOffset.data() + first,
                               nullptr,
                               in.pixel(rect.originX + rect.xBegin, y),
                               out.pixel(rect.originX + rect.xBegin, y),
                               w,
                               readLimit};
            if constexpr (weights == Weights::fixed) {
                const int32_t h = rect.yEnd - rect.yBegin;
                const int32_t fixedRow = j <= h / 2 ? j : h - j;
                row.fixedWeights = map.fixedWeight.data() + static_cast<size_t>(fixedRow) * w;
                row.columnDx = map.columnDx.data();
                row.dy = map.rowDy[j];
            } else {
                row.weights = map.weight.data() + first;
            }
            blendRow(row);
        }
    });
}

// Which row blend a kernel set uses, and the weight form it reads.
template <maze::BlendRowFn blendRow, Weights weights>
void transform(ConstFrameView in, FrameView out, const WedgeRect& rect, MazeMap::Key key,
               MazeParams params, MazeContext& context) {
    key.form = weights == Weights::fixed ? 1 : 0;
    if (!context.map.valid || !(context.map.key == key)) {
        context.map.valid = false;
        buildMap<weights>(in, rect, params, context);
        context.map.key = key;
        context.map.valid = true;
    }
    blendFromMap<weights>(in, out, rect, context, blendRow);
}

template <maze::BlendRowFn blendRow, Weights weights>
void mazeWholeFrameMapped(ConstFrameView in, FrameView out, int32_t x0, int32_t x1, int32_t y0,
                          int32_t y1, MazeParams params, MazeContext& context) {
    if (!offsetsFit(in))
        return mazeReferenceKernels().wholeFrame(in, out, x0, x1, y0, y1, params, context);
    if (y0 >= y1 || x0 >= x1) return;
    const MazeMap::Key key{in.width, in.height, in.stride, x0,    y0,
                           x1 - x0,  y1 - y0,   false,     false, params};
    transform<blendRow, weights>(in, out, maze::wholeFrameRect(x0, x1, y0, y1, in.width, in.height),
                                 key, params, context);
}

template <maze::BlendRowFn blendRow, Weights weights>
void mazeEffectAreaMapped(ConstFrameView in, FrameView out, AreaRect area, MazeParams params,
                          MazeContext& context) {
    if (!offsetsFit(in)) return mazeReferenceKernels().effectArea(in, out, area, params, context);
    copyFrameSliced(in, out, context.slices);
    if (area.height < 1 || area.width <= 0) return;
    const MazeMap::Key key{in.width,   in.height,   in.stride, area.x0, area.y0,
                           area.width, area.height, true,      false,   params};
    transform<blendRow, weights>(in, out, maze::areaRect(area), key, params, context);
}

}  // namespace

const KernelVariants<MazeKernels>& mazeKernelVariants() {
    static const KernelVariants<MazeKernels> variants = [] {
        KernelVariants<MazeKernels> v(mazeReferenceKernels());
        constexpr Weights exact = Weights::exact;
        v.add("portable", 0,
              {&mazeWholeFrameMapped<&maze::blendRowScalar, exact>,
               &mazeEffectAreaMapped<&maze::blendRowScalar, exact>});
#if defined(__x86_64__)
        v.add("avx2", kCpuAvx2,
              {&mazeWholeFrameMapped<&maze::blendRowAvx2, exact>,
               &mazeEffectAreaMapped<&maze::blendRowAvx2, exact>});
        // 16-bit fixed-point lanes, the exact blend only where they cannot decide.
        v.add("avx2-fixed", kCpuAvx2,
              {&mazeWholeFrameMapped<&maze::blendRowAvx2Fixed, Weights::fixed>,
               &mazeEffectAreaMapped<&maze::blendRowAvx2Fixed, Weights::fixed>});
        // Runs of one step per wedge instead of a per-pixel map, blended 16 pixels at a time.
        v.add("avx2-runs", kCpuAvx2,
              {&maze::mazeWholeFrameRunsAvx2, &maze::mazeEffectAreaRunsAvx2});
        // The same runs, each chunk in one 512-bit and one 256-bit step.
        v.add("avx512-runs", kCpuAvx2 | kCpuAvx512,
              {&maze::mazeWholeFrameRunsAvx512, &maze::mazeEffectAreaRunsAvx512});
        v.add("avx512vnni-runs", kCpuAvx2 | kCpuAvx512 | kCpuAvx512Vnni,
              {&maze::mazeWholeFrameRunsAvx512Vnni, &maze::mazeEffectAreaRunsAvx512Vnni});
#endif
        return v;
    }();
    return variants;
}

const MazeKernels& mazeKernels() {
    return mazeKernelVariants().selected();
}

}  // namespace zk
