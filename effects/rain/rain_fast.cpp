// Rain kernels that run rows in slices: the same bytes as the reference. Within a
// wave step every row's new heights depend only on the grids of the step before,
// so rows split freely; the one ordering inside a step (smoothing needs the
// scratch rows around it) is kept by smoothing the rows at the edges of each
// chunk of rows in a second pass.

#include <algorithm>
#include <limits>
#include <utility>

#include "effects/rain/rain_kernels.h"
#include "effects/rain/rain_rows.h"

namespace zk {
namespace {

using rain::RowKernels;

// Chunks of interior rows for a wave step: one per thread would leave late threads
// idle, many small ones would smooth too many rows in the second pass.
int32_t waveChunks(int32_t interiorRows, int threads) {
    if (threads <= 1) return 1;
    return std::clamp<int32_t>(threads * 2, 1, interiorRows);
}

template <const RowKernels& (*rows)()>
void waveStepSliced(RainGrids& g, SliceExecutor& slices) {
    const RowKernels& k = rows();
    const int32_t interior = g.rows - 2;
    if (interior >= 1) {
        const int32_t chunks = waveChunks(interior, slices.threadCount());
        const auto chunkBegin = [&](int32_t c) {
            return 1 + static_cast<int32_t>(int64_t{interior} * c / chunks);
        };
        // Pass 1: each chunk propagates its rows and smooths the inner ones one row
        // behind, while the scratch rows they need are still in the cache. Row gy of
        // the previous grid is written only after row gy has been propagated.
        slices.run(chunks, [&](int32_t first, int32_t end) {
            for (int32_t c = first; c < end; ++c) {
                const int32_t b = chunkBegin(c), e = chunkBegin(c + 1);
                for (int32_t gy = b; gy < e; ++gy) {
                    k.propagate(g, gy);
                    if (gy >= b + 2) k.smooth(g, gy - 1);
                }
            }
        });
        // Pass 2: the first and last row of each chunk, whose scratch neighbours
        // belong to other chunks and are now complete.
        slices.run(chunks, [&](int32_t first, int32_t end) {
            for (int32_t c = first; c < end; ++c) {
                const int32_t b = chunkBegin(c), e = chunkBegin(c + 1);
                k.smooth(g, b);
                if (e - 1 > b) k.smooth(g, e - 1);
            }
        });
    }
    std::swap(g.current, g.previous);
}

template <const RowKernels& (*rows)()>
void displacementMapSliced(const RainGrids& g, const int32_t squares[256], RainMap map,
                           SliceExecutor& slices) {
    const RowKernels& k = rows();
    const bool computed = rain::isSignedSquareTable(squares);
    slices.run(g.rows - 1, [&](int32_t first, int32_t end) {
        for (int32_t gy = first; gy < end; ++gy) {
            if (computed)
                k.mapRow(g, map, gy);
            else
                rain::mapRowLookup(g, squares, map, gy);
        }
    });
}

// Sample offsets from in.base are 32-bit where every byte of the frame lies within
// 2^31 of it; the limit is the highest offset at which four bytes can be read.
void resolveOffsets(ConstFrameView in, rain::RenderSpan& span) {
    const int64_t stride = in.stride;
    const int64_t lastRow = stride > 0 ? (int64_t{in.height} - 1) * stride : 0;
    const int64_t firstRow = stride < 0 ? (int64_t{in.height} - 1) * stride : 0;
    const int64_t limit = lastRow + static_cast<int64_t>(in.rowBytes()) - 4;
    span.offsetsFit = firstRow > std::numeric_limits<int32_t>::min() &&
                      limit + 4 < std::numeric_limits<int32_t>::max();
    span.wideReadLimit = span.offsetsFit ? static_cast<ptrdiff_t>(limit) : 0;
}

template <const RowKernels& (*rows)()>
void renderSliced(ConstFrameView in, FrameView out, const RainMap& map, BlockBounds bounds,
                  SliceExecutor& slices) {
    const RowKernels& k = rows();
    // Even columns and rows from the first at or after the lower bound to the upper one.
    const auto firstEven = [](int64_t lo) { return lo <= 0 ? int64_t{0} : (lo + 1) & ~int64_t{1}; };
    const int64_t x0 = firstEven(bounds.xMin);
    const int64_t x1 = std::min<int64_t>(bounds.xMax, in.width - 2);
    const int64_t y0 = firstEven(bounds.yMin);
    const int64_t y1 = std::min<int64_t>(bounds.yMax, in.height - 1);
    if (x0 > x1 || y0 > y1) return;
    rain::RenderSpan span{static_cast<int32_t>(x0), static_cast<int32_t>(x1 & ~int64_t{1}), false,
                          0};
    resolveOffsets(in, span);
    const int32_t yFirst = static_cast<int32_t>(y0);
    const int32_t blockRows = static_cast<int32_t>((y1 - y0) / 2 + 1);
    slices.run(blockRows, [&](int32_t first, int32_t end) {
        for (int32_t r = first; r < end; ++r) k.renderRow(in, out, map, yFirst + 2 * r, span);
    });
}

template <const RowKernels& (*rows)()>
const RainKernels& slicedKernels() {
    static const RainKernels kernels{&waveStepSliced<rows>, &displacementMapSliced<rows>,
                                     &renderSliced<rows>};
    return kernels;
}

}  // namespace

const RainKernels& rainPortableKernels() {
    return slicedKernels<&rain::portableRows>();
}

const RainKernels& rainKernels() {
    return slicedKernels<&rain::bestRows>();
}

}  // namespace zk
