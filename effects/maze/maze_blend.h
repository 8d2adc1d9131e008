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
    // For the fixed-point blend instead of `weights`: the fixed weight of each pixel
    // (fixedWeightOf), and the offsets whose sqrt(dx × dx + dy × dy) is the exact
    // weight, recomputed where the fixed weight cannot decide a byte.
    const uint32_t* fixedWeights = nullptr;
    const double* columnDx = nullptr;
    double dy = 0.0;
};

// The weight r as a 32-bit fixed-point fraction F ≈ r × 2^32 whose lowest bit says
// that a sample equal to the pixel gives the pixel back for every byte value
// (keepsEqualBytes). F = 0 sends every byte of the pixel to the exact blend:
// weights outside (0, 1], and r = 0.
uint32_t fixedWeightOf(double r);

// True where a proof shows trunc(Q × r + Q × (1 − r)) = Q for every byte value Q:
// r in [0.5, 1], and r in [0, 0.5) whose 1 − r rounds up (maze_blend.cpp). The
// few other weights that keep every value are not told apart: their equal bytes
// only go to the exact blend.
bool keepsEqualBytes(double r);

using BlendRowFn = void (*)(const BlendRow& row);

void blendRowScalar(const BlendRow& row);
#if defined(__x86_64__)
void blendRowAvx2(const BlendRow& row);
void blendRowAvx2Fixed(const BlendRow& row);
#endif

}  // namespace zk::maze
