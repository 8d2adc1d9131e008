#pragma once
// Blending one row of pixels from the geometry map. Versions for instruction
// sets chosen at run time; all give the bytes of maze::blendPixel.

#include <cstddef>
#include <cstdint>

namespace zk::maze {

struct BlendRow {
    const uint8_t* base;     // buffer row 0 of the input: sample offsets count from here
    const int32_t* offsets;  // sample offset of each pixel
    const double* weights;   // weight r of each pixel
    const uint8_t* src;      // first input pixel of the row
    uint8_t* dst;            // first output pixel of the row
    int32_t count;           // pixels in the row
    // Highest offset from `base` at which 4 bytes may be read: wide loads read one
    // byte past a pixel and must stay inside the input buffer.
    ptrdiff_t wideReadLimit;
};

using BlendRowFn = void (*)(const BlendRow& row);

void blendRowScalar(const BlendRow& row);
#if defined(__x86_64__)
void blendRowAvx2(const BlendRow& row);
#endif

}  // namespace zk::maze
