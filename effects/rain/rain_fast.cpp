// Faster Rain kernels: the same bytes as the reference, written as row loops over
// unsigned 32-bit values (wrapping by definition) that the compiler can vectorise.

#include "effects/rain/rain_fast.h"

#include <algorithm>
#include <cstring>

namespace zk {
namespace {

// Step 1 of the wave step for one interior row: the scratch heights.
void propagateRow(const RainGrids& g, int32_t gy) {
    const size_t s = static_cast<size_t>(g.columns);
    const int32_t* __restrict__ up = g.current + (gy - 1) * s;
    const int32_t* __restrict__ mid = g.current + gy * s;
    const int32_t* __restrict__ down = g.current + (gy + 1) * s;
    const int32_t* __restrict__ before = g.previous + gy * s;
    int32_t* __restrict__ out = g.scratch + gy * s;
    const int32_t last = g.columns - 2;  // a local bound: the stores cannot change it
    for (int32_t gx = 1; gx <= last; ++gx) {
        const uint32_t ring = uint32_t(up[gx - 1]) + uint32_t(up[gx]) + uint32_t(up[gx + 1]) +
                              uint32_t(mid[gx - 1]) + uint32_t(mid[gx + 1]) +
                              uint32_t(down[gx - 1]) + uint32_t(down[gx]) + uint32_t(down[gx + 1]);
        const uint32_t h = uint32_t(mid[gx]);
        const uint32_t v = h - uint32_t(before[gx]);
        const uint32_t spread = uint32_t(int32_t(ring - 9u * h) >> 3);
        out[gx] = int32_t(spread - uint32_t(int32_t(v) >> 16) + h + v);
    }
}

// Step 2 for one interior row: the smoothed heights into the previous grid.
void smoothRow(const RainGrids& g, int32_t gy) {
    const size_t s = static_cast<size_t>(g.columns);
    const int32_t* __restrict__ up = g.scratch + (gy - 1) * s;
    const int32_t* __restrict__ mid = g.scratch + gy * s;
    const int32_t* __restrict__ down = g.scratch + (gy + 1) * s;
    int32_t* __restrict__ out = g.previous + gy * s;
    const int32_t last = g.columns - 2;
    for (int32_t gx = 1; gx <= last; ++gx) {
        const uint32_t sum = 60u * uint32_t(mid[gx]) + uint32_t(up[gx]) + uint32_t(mid[gx - 1]) +
                             uint32_t(mid[gx + 1]) + uint32_t(down[gx]);
        out[gx] = int32_t(sum) >> 6;
    }
}

// Smoothing lags propagation by one row, while the rows it needs are still in the
// cache: row gy - 1 of the previous grid is no longer read once row gy has been
// propagated.
void waveStepFast(RainGrids& g) {
    for (int32_t gy = 1; gy <= g.rows - 2; ++gy) {
        propagateRow(g, gy);
        if (gy >= 2) smoothRow(g, gy - 1);
    }
    if (g.rows >= 3) smoothRow(g, g.rows - 2);
    std::swap(g.current, g.previous);
}

void displacementMapFast(const RainGrids& g, const int32_t squares[256], RainMap map) {
    int8_t table[256];
    for (int j = 0; j < 256; ++j) table[j] = static_cast<int8_t>(static_cast<uint8_t>(squares[j]));
    const size_t s = static_cast<size_t>(g.columns);
    const int32_t lastRow = g.rows - 2;
    const int32_t last = g.columns - 2;
    for (int32_t gy = 0; gy <= lastRow; ++gy) {
        const int32_t* __restrict__ row = g.current + gy * s;
        const int32_t* __restrict__ next = row + s;
        int8_t* __restrict__ cell = map.cells + 2 * gy * s;
        for (int32_t gx = 0; gx <= last; ++gx) {
            // Bits 15 to 22 of the slope: the arithmetic shift's sign bits are masked off.
            cell[2 * gx] = table[((uint32_t(row[gx]) - uint32_t(row[gx + 1])) >> 15) & 255];
            cell[2 * gx + 1] = table[((uint32_t(row[gx]) - uint32_t(next[gx])) >> 15) & 255];
        }
    }
}

inline uint32_t load4(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The pixel at column sx of `row` in the low three bytes. Four bytes are read where
// a fourth one follows inside the row (every column but the last).
inline uint32_t loadPixel(const uint8_t* row, int32_t sx, int32_t lastColumn) {
    const uint8_t* p = row + 3 * size_t(sx);
    if (sx < lastColumn) [[likely]]
        return load4(p);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// Stores four bytes: the fourth lands on the next pixel, which is written after.
inline void storeWide(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
inline void storePixel(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}

void renderFast(ConstFrameView in, FrameView out, const RainMap& map, BlockBounds bounds) {
    const int32_t W = in.width;
    const int32_t H = in.height;
    // Even columns and rows from the first at or after the lower bound to the upper one.
    const auto firstEven = [](int64_t lo) { return lo <= 0 ? int64_t{0} : (lo + 1) & ~int64_t{1}; };
    const int64_t x0 = firstEven(bounds.xMin);
    const int64_t x1 = std::min<int64_t>(bounds.xMax, W - 2);
    const int64_t y0 = firstEven(bounds.yMin);
    const int64_t y1 = std::min<int64_t>(bounds.yMax, H - 1);
    if (x0 > x1) return;
    const int32_t xFirst = static_cast<int32_t>(x0);
    const int32_t xLast = static_cast<int32_t>(x1 & ~int64_t{1});  // the row's last block
    const size_t mapStride = 2 * static_cast<size_t>(map.columns);
    const int32_t lastColumn = W - 1;
    for (int64_t yl = y0; yl <= y1; yl += 2) {
        const int32_t y = static_cast<int32_t>(yl);
        const bool pair = y + 1 < H;
        const int8_t* cells = map.cells + (y / 2) * mapStride;
        const int8_t* below = pair ? cells + mapStride : cells;
        uint8_t* out0 = out.row(y);
        uint8_t* out1 = pair ? out.row(y + 1) : out0;
        const auto block = [&](int32_t x, auto storeSecond) {
            const int8_t* c = cells + x;  // cell x / 2: two values per cell
            const int32_t dx = c[0], dy = c[1], dxR = c[2];
            const int32_t sx0 = std::clamp(x + dx, 0, lastColumn);
            const int32_t sx1 = std::clamp(x + 1 + (dx + dxR) / 2, 0, lastColumn);
            const uint8_t* row0 = in.row(std::clamp(y + dy, 0, H - 1));
            storeWide(out0 + 3 * size_t(x), loadPixel(row0, sx0, lastColumn));
            storeSecond(out0 + 3 * size_t(x) + 3, loadPixel(row0, sx1, lastColumn));
            if (pair) {
                const int32_t dyB = below[x + 1];
                const uint8_t* row1 = in.row(std::clamp(y + 1 + (dy + dyB) / 2, 0, H - 1));
                storeWide(out1 + 3 * size_t(x), loadPixel(row1, sx0, lastColumn));
                storeSecond(out1 + 3 * size_t(x) + 3, loadPixel(row1, sx1, lastColumn));
            }
        };
        for (int32_t x = xFirst; x < xLast; x += 2) block(x, storeWide);
        // The last block must not touch the pixel after it.
        block(xLast, storePixel);
    }
}

}  // namespace

void installRainFastKernels(RainKernels& k) {
    k.waveStep = &waveStepFast;
    k.displacementMap = &displacementMapFast;
    k.render = &renderFast;
}

}  // namespace zk
