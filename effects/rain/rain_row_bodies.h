#pragma once
// The bodies of the Rain row routines, inlined into each instruction-set version
// (rain_rows.cpp, rain_rows_avx2.cpp) so that the compiler vectorises the same
// source for each. Heights are handled as unsigned 32-bit values, which wrap by
// definition; >> on the signed value is the arithmetic shift of the reference.

#include <algorithm>
#include <cstring>

#include "effects/rain/rain_rows.h"

namespace zk::rain {

// Columns of a row handled per pass of propagateRowBody.
constexpr int32_t kPropagateChunk = 256;

// The eight neighbours' sum is the three columns' sums around the cell less the
// centre, so S − 9h is those sums less 10h: the column sums are formed once per
// column instead of once per neighbour. Sums wrap modulo 2^32 in any order, so
// the result is the reference's.
// Columns `first` .. columns − 2 (a vector version may have done those before).
[[gnu::always_inline]] inline void propagateRowBody(const int32_t* __restrict__ up,
                                                    const int32_t* __restrict__ mid,
                                                    const int32_t* __restrict__ down,
                                                    const int32_t* __restrict__ before,
                                                    int32_t* __restrict__ out, int32_t columns,
                                                    int32_t first = 1) {
    const int32_t last = columns - 2;
    uint32_t sums[kPropagateChunk + 2];
    for (int32_t from = first; from <= last; from += kPropagateChunk) {
        const int32_t n = std::min(kPropagateChunk, last - from + 1);
        for (int32_t i = 0; i < n + 2; ++i) {
            const int32_t gx = from - 1 + i;
            sums[i] = uint32_t(up[gx]) + uint32_t(mid[gx]) + uint32_t(down[gx]);
        }
        for (int32_t i = 0; i < n; ++i) {
            const int32_t gx = from + i;
            const uint32_t h = uint32_t(mid[gx]);
            const uint32_t block = sums[i] + sums[i + 1] + sums[i + 2];
            const uint32_t v = h - uint32_t(before[gx]);
            const uint32_t spread = uint32_t(int32_t(block - 10u * h) >> 3);
            out[gx] = int32_t(spread - uint32_t(int32_t(v) >> 16) + h + v);
        }
    }
}

[[gnu::always_inline]] inline void smoothRowBody(const int32_t* __restrict__ up,
                                                 const int32_t* __restrict__ mid,
                                                 const int32_t* __restrict__ down,
                                                 int32_t* __restrict__ out, int32_t columns,
                                                 int32_t first = 1) {
    const int32_t last = columns - 2;
    for (int32_t gx = first; gx <= last; ++gx) {
        const uint32_t sum = 60u * uint32_t(mid[gx]) + uint32_t(up[gx]) + uint32_t(mid[gx - 1]) +
                             uint32_t(mid[gx + 1]) + uint32_t(down[gx]);
        out[gx] = int32_t(sum) >> 6;
    }
}

// Bits 15 to 22 of a slope as a signed byte s, and the low byte of s · |s|: the
// signed-square table's entry, computed instead of looked up so that rows vectorise.
[[gnu::always_inline]] inline uint8_t signedSquareByte(uint32_t slope) {
    const int32_t s = static_cast<int8_t>(static_cast<uint8_t>(slope >> 15));
    return static_cast<uint8_t>(s * (s < 0 ? -s : s));
}

[[gnu::always_inline]] inline void mapRowBody(const RainGrids& g, RainMap map, int32_t gy) {
    const size_t s = static_cast<size_t>(g.columns);
    const int32_t* __restrict__ row = g.current + gy * s;
    const int32_t* __restrict__ next = row + s;
    uint8_t* __restrict__ cell = reinterpret_cast<uint8_t*>(map.cells) + 2 * gy * s;
    const int32_t last = g.columns - 2;
    for (int32_t gx = 0; gx <= last; ++gx) {
        cell[2 * gx] = signedSquareByte(uint32_t(row[gx]) - uint32_t(row[gx + 1]));
        cell[2 * gx + 1] = signedSquareByte(uint32_t(row[gx]) - uint32_t(next[gx]));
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

// The blocks of block row y from column xFrom to xLast (both even), one at a time.
// The last block writes exactly its own pixels; the others spill one byte into the
// block after them, which is written next.
inline void renderBlocks(ConstFrameView in, FrameView out, const RainMap& map, int32_t y,
                         int32_t xFrom, int32_t xLast) {
    if (xFrom > xLast) return;
    const int32_t H = in.height;
    const int32_t lastColumn = in.width - 1;
    const bool pair = y + 1 < H;
    const size_t mapStride = 2 * static_cast<size_t>(map.columns);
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
    for (int32_t x = xFrom; x < xLast; x += 2) block(x, storeWide);
    block(xLast, storePixel);
}

}  // namespace zk::rain
