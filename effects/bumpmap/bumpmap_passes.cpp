// The frame-level steps around the kernels: placing the map over the frame and
// walking the rows of a rectangle with three rolling rows of heights.

#include <algorithm>
#include <cstring>
#include <utility>

#include "effects/bumpmap/bumpmap_kernels.h"

namespace zk {

void placeBumpMap(ConstFrameView map, int32_t xOffset, int32_t yOffset, FrameView bump) {
    // Flat white: the highest height wherever the map does not reach.
    for (int32_t y = 0; y < bump.height; ++y) std::memset(bump.row(y), 255, bump.rowBytes());

    // 64-bit: a restored offset may be any 32-bit value.
    int64_t columns = map.width, rows = map.height;
    int64_t srcColumn = 0, srcRow = 0, dstColumn = xOffset, dstRow = yOffset;
    if (xOffset < 0) {
        srcColumn = -int64_t{xOffset};
        columns += xOffset;
        dstColumn = 0;
    }
    if (yOffset < 0) {
        srcRow = -int64_t{yOffset};
        rows += yOffset;
        dstRow = 0;
    }
    rows = std::min<int64_t>(bump.height - dstRow, rows);
    columns = std::min<int64_t>(bump.width - dstColumn, columns);
    if (rows < 1 || columns < 1) return;
    for (int64_t i = 0; i < rows; ++i)
        std::memcpy(bump.pixel(static_cast<int32_t>(dstColumn), static_cast<int32_t>(dstRow + i)),
                    map.pixel(static_cast<int32_t>(srcColumn), static_cast<int32_t>(srcRow + i)),
                    static_cast<size_t>(columns) * 3);
}

void shadeBumpRect(ConstFrameView in, FrameView out, ConstFrameView bump, AreaRect rect,
                   const BumpLighting& light, int32_t ambient, const BumpMapKernels& kernels,
                   uint8_t* workRows) {
    const int32_t w = rect.width, h = rect.height;
    if (w < 1 || h < 1) return;
    const auto loadRow = [&](int32_t y, uint8_t* heights) {
        kernels.greyRow(bump.pixel(rect.x0, rect.y0 + y), w, light.heights.data(), heights);
    };
    // The first row's previous row is the last one, the last row's next row the first.
    uint8_t* previous = workRows;
    uint8_t* current = workRows + w;
    uint8_t* next = workRows + 2 * static_cast<ptrdiff_t>(w);
    loadRow(h - 1, previous);
    loadRow(0, current);
    loadRow(1 % h, next);
    for (int32_t y = 0; y < h; ++y) {
        kernels.shadeRow(in.pixel(rect.x0, rect.y0 + y), out.pixel(rect.x0, rect.y0 + y), w,
                         previous, current, next, light, ambient);
        if (y + 1 == h) break;
        std::swap(previous, current);  // previous takes current's place,
        std::swap(current, next);      // current takes next's, next reuses the oldest row
        loadRow((y + 2) % h, next);
    }
}

}  // namespace zk
