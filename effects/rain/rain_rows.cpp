/*
 * Wraps the inlined row bodies as plain functions and hands them out as a table of pointers, so a
 * caller can switch instruction sets without changing how it walks the rows. The table's map row
 * computes its squares and takes no table, so it matches the reference only where
 * isSignedSquareTable holds; mapRowLookup serves the other tables.
 */
#include "effects/rain/rain_rows.h"

#include "effects/rain/rain_row_bodies.h"

namespace zk::rain {

namespace {

void propagateRow(const int32_t* up, const int32_t* mid, const int32_t* down, const int32_t* before,
                  int32_t* out, int32_t columns) {
    propagateRowBody(up, mid, down, before, out, columns);
}
void smoothRow(const int32_t* up, const int32_t* mid, const int32_t* down, int32_t* out,
               int32_t columns) {
    smoothRowBody(up, mid, down, out, columns);
}
void propagateAndSmoothRow(const int32_t* up, const int32_t* mid, const int32_t* down,
                           const int32_t* before, int32_t* next, const int32_t* above,
                           const int32_t* at, int32_t* out, int32_t columns) {
    propagateRowBody(up, mid, down, before, next, columns);
    // Reads the row just propagated into `next` as its lower neighbours, so it must come second.
    smoothRowBody(above, at, next, out, columns);
}
void mapRow(const RainGrids& g, RainMap map, int32_t gy) {
    mapRowBody(g, map, gy);
}
void renderRow(ConstFrameView in, FrameView out, const RainMap& map, int32_t y,
               const RenderSpan& span) {
    // The span's offset fields are not needed: loadPixel narrows its read at the last column.
    renderBlocks(in, out, map, y, span.xFirst, span.xLast);
}

}  // namespace

void mapRowLookup(const RainGrids& g, const int32_t squares[256], RainMap map, int32_t gy) {
    const size_t s = static_cast<size_t>(g.columns);
    const int32_t* row = g.current + gy * s;
    const int32_t* next = row + s;
    int8_t* cell = map.cells + 2 * gy * s;
    for (int32_t gx = 0; gx <= g.columns - 2; ++gx) {
        // Bits 15 to 22 of the slope: the arithmetic shift's sign bits are masked off.
        cell[2 * gx] = slopeByte(squares, (uint32_t(row[gx]) - uint32_t(row[gx + 1])) >> 15);
        cell[2 * gx + 1] = slopeByte(squares, (uint32_t(row[gx]) - uint32_t(next[gx])) >> 15);
    }
}

bool isSignedSquareTable(const int32_t squares[256]) {
    // Shifting j by 15 puts it where signedSquareByte reads its index: j = 244 is s = -12, whose
    // square -144 has low byte 112.
    for (uint32_t j = 0; j < 256; ++j)
        if (static_cast<uint8_t>(slopeByte(squares, j)) != signedSquareByte(j << 15)) return false;
    return true;
}

const RowKernels& portableRows() {
    static const RowKernels rows{&propagateRow, &smoothRow, &propagateAndSmoothRow, &mapRow,
                                 &renderRow};
    return rows;
}

}  // namespace zk::rain
