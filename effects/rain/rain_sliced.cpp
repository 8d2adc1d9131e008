// Rain kernels that run rows in slices: the same bytes as the reference. Within a
// wave step every row's new heights depend only on the grids of the step before,
// and every map and block row only on the finished grids and map, so rows split
// freely.

#include <algorithm>
#include <limits>
#include <vector>

#include "effects/rain/rain_kernels.h"
#include "effects/rain/rain_rows.h"

namespace zk {
namespace {

using rain::RowKernels;

// Chunks of interior rows for a wave step: one per thread would leave late threads
// idle, many small ones would propagate too many rows twice.
int32_t waveChunks(int32_t interiorRows, int threads) {
    if (threads <= 1) return 1;
    return std::clamp<int32_t>(threads * 2, 1, interiorRows);
}

// Three scratch rows of `columns` cells for the calling thread, their first and
// last cells zero (the scratch grid's border). Allocated on a thread's first step
// and kept.
int32_t* scratchRing(int32_t columns) {
    thread_local std::vector<int32_t> ring;
    if (ring.size() != 3 * static_cast<size_t>(columns)) ring.assign(3 * size_t(columns), 0);
    return ring.data();
}

// One map row through the signed squares computed (`computed`) or any table.
void mapRow(const RowKernels& k, bool computed, const RainGrids& g, const int32_t squares[256],
            RainMap map, int32_t gy) {
    if (computed)
        k.mapRow(g, map, gy);
    else
        rain::mapRowLookup(g, squares, map, gy);
}

template <const RowKernels& (*rows)()>
void displacementMapSliced(const RainGrids& g, const int32_t squares[256], RainMap map,
                           SliceExecutor& slices) {
    if (g.flat) return;  // the map of still water is zero already
    const RowKernels& k = rows();
    const bool computed = rain::isSignedSquareTable(squares);
    slices.run(g.rows - 1, [&](int32_t first, int32_t end) {
        for (int32_t gy = first; gy < end; ++gy) mapRow(k, computed, g, squares, map, gy);
    });
}

// Interior rows b .. e - 1 of chunk c of `chunks`.
struct ChunkRows {
    int32_t b, e;
};
ChunkRows chunkRows(int32_t interior, int32_t chunks, int32_t c) {
    return {1 + static_cast<int32_t>(int64_t{interior} * c / chunks),
            1 + static_cast<int32_t>(int64_t{interior} * (c + 1) / chunks)};
}

// Each chunk of rows computes its scratch rows, and the one above and below it, in
// a ring of three rows that stays in the cache, and smooths from the ring into the
// free third grid. Every chunk reads only the current and previous grids and writes
// only its own rows, so chunks run in parallel in one pass; the rows at the chunks'
// edges are propagated twice. The grids then rotate: the smoothed heights are the
// new current grid, the old current grid the previous one.
// With `withMap`, each chunk also makes the map rows whose two grid rows it has
// just smoothed, while they are in the cache; the map row above each chunk, whose
// upper grid row another chunk makes, follows once all chunks are done.
template <const RowKernels& (*rows)(), bool withMap>
void waveStepRows(RainGrids& g, const int32_t* squares, RainMap map, SliceExecutor& slices) {
    // Still water stays still: every grid is zero before the step and after it, and
    // so is the map.
    if (g.flat) return;
    const RowKernels& k = rows();
    const int32_t interior = g.rows - 2;
    const size_t s = static_cast<size_t>(g.columns);
    const bool computed = withMap && rain::isSignedSquareTable(squares);
    RainGrids smoothed = g;  // the heights after the step, for the map rows
    smoothed.current = g.scratch;
    const int32_t chunks = interior >= 1 ? waveChunks(interior, slices.threadCount()) : 0;
    if (chunks > 0) {
        slices.run(chunks, [&](int32_t first, int32_t end) {
            int32_t* const ring = scratchRing(g.columns);
            const auto scratchRow = [&](int32_t gy) { return ring + size_t(gy % 3) * s; };
            const auto propagate = [&](int32_t gy) {
                int32_t* out = scratchRow(gy);
                if (gy == 0 || gy == g.rows - 1) {  // the scratch grid's zero border rows
                    std::fill(out, out + s, 0);
                    return;
                }
                const int32_t* mid = g.current + size_t(gy) * s;
                k.propagate(mid - s, mid, mid + s, g.previous + size_t(gy) * s, out, g.columns);
            };
            for (int32_t c = first; c < end; ++c) {
                const auto [b, e] = chunkRows(interior, chunks, c);
                propagate(b - 1);
                propagate(b);
                for (int32_t gy = b; gy < e; ++gy) {
                    int32_t* const out = g.scratch + size_t(gy) * s;
                    if (gy + 1 == g.rows - 1) {  // the row below is the border
                        propagate(gy + 1);
                        k.smooth(scratchRow(gy - 1), scratchRow(gy), scratchRow(gy + 1), out,
                                 g.columns);
                    } else {
                        const int32_t* mid = g.current + size_t(gy + 1) * s;
                        k.propagateAndSmooth(mid - s, mid, mid + s, g.previous + size_t(gy + 1) * s,
                                             scratchRow(gy + 1), scratchRow(gy - 1), scratchRow(gy),
                                             out, g.columns);
                    }
                    if constexpr (withMap) {
                        if (gy > b) mapRow(k, computed, smoothed, squares, map, gy - 1);
                        // The last row's lower neighbour is the border, zero throughout.
                        if (gy + 1 == g.rows - 1) mapRow(k, computed, smoothed, squares, map, gy);
                    }
                }
            }
        });
    }
    int32_t* const spare = g.previous;
    g.previous = g.current;
    g.current = g.scratch;
    g.scratch = spare;
    if constexpr (withMap) {
        if (chunks == 0) {
            displacementMapSliced<rows>(g, squares, map, slices);
            return;
        }
        slices.run(chunks, [&](int32_t first, int32_t end) {
            for (int32_t c = first; c < end; ++c)
                mapRow(k, computed, g, squares, map, chunkRows(interior, chunks, c).b - 1);
        });
    }
}

template <const RowKernels& (*rows)()>
void waveStepSliced(RainGrids& g, SliceExecutor& slices) {
    waveStepRows<rows, false>(g, nullptr, {}, slices);
}

// The steps one after the other, the last making the map as it goes. (One sweep
// down the rows for all steps, each two rows behind the one before, reads the
// grids from memory once a frame, but its rows overflow the first-level cache and
// the rows run slower: measured 1.3 to 1.4 times the steps' time.)
// On more than one thread the map keeps a pass of its own: the map rows above the
// chunks would need a second run on the pool, whose start costs more than the
// pass saves.
template <const RowKernels& (*rows)()>
void waveStepsAndMapSliced(RainGrids& g, int32_t steps, const int32_t squares[256], RainMap map,
                           SliceExecutor& slices) {
    const bool mapAsItGoes = slices.threadCount() == 1;
    for (int32_t i = 1; i < steps; ++i) waveStepRows<rows, false>(g, nullptr, {}, slices);
    if (mapAsItGoes) {
        waveStepRows<rows, true>(g, squares, map, slices);
        return;
    }
    waveStepRows<rows, false>(g, nullptr, {}, slices);
    displacementMapSliced<rows>(g, squares, map, slices);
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
                                     &renderSliced<rows>, &waveStepsAndMapSliced<rows>};
    return kernels;
}

}  // namespace

const KernelVariants<RainKernels>& rainKernelVariants() {
    static const KernelVariants<RainKernels> variants = [] {
        KernelVariants<RainKernels> v(rainReferenceKernels());
        v.add("portable", 0, slicedKernels<&rain::portableRows>());
#if defined(__x86_64__)
        v.add("avx2", kCpuAvx2, slicedKernels<&rain::avx2Rows>());
        v.add("avx512", kCpuAvx2 | kCpuAvx512, slicedKernels<&rain::avx512Rows>());
        v.add("avx512vbmi", kCpuAvx2 | kCpuAvx512 | kCpuAvx512Vbmi,
              slicedKernels<&rain::avx512VbmiRows>());
#endif
        return v;
    }();
    return variants;
}

const RainKernels& rainKernels() {
    return rainKernelVariants().selected();
}

}  // namespace zk
