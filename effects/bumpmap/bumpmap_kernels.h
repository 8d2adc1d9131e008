#pragma once
// The Bump Map routines: the lighting terms, the map placement, the row walk with
// its wraps, and the two per-row kernels (grey heights, shading) held in a table
// that is filled with the reference first and then overridden by faster versions
// that give the same bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "framework/effect_area.h"
#include "framework/frame.h"

namespace zk {

// The light vector scaled to 255 and the terms derived from it, plus the table
// that turns a grey value into a height. Recomputed only when a light setting changes.
struct BumpLighting {
    int32_t lx = 0, ly = 0, lz = 0;
    int32_t nz = 0, nz2 = 0, nzLz = 0;  // 1530 / depth, its square, nz × lz
    double compensation = 0;            // sin(elevation)
    std::array<uint8_t, 256> heights{};
};

// Any stored values are accepted: a depth of 0 counts as 1.
BumpLighting computeBumpLighting(int32_t lightAngle, int32_t elevation, int32_t depth, bool invert);

// Grey heights of n packed 24-bit pixels.
using BumpGreyRowKernel = void (*)(const uint8_t* pixels, int32_t n, const uint8_t* heights,
                                   uint8_t* out);
// Shades n pixels of one row from three rows of heights (previous, current, next),
// columns wrapping inside the row.
using BumpShadeRowKernel = void (*)(const uint8_t* in, uint8_t* out, int32_t n, const uint8_t* m1,
                                    const uint8_t* m2, const uint8_t* m3, const BumpLighting& light,
                                    int32_t ambient);

struct BumpMapKernels {
    BumpGreyRowKernel greyRow;
    BumpShadeRowKernel shadeRow;
};

struct BumpMapKernelSet {
    std::string_view name;
    BumpMapKernels kernels;
};

// The reference first, then every faster set this machine supports, fastest last.
// The tests and benchmarks run each of them.
std::span<const BumpMapKernelSet> bumpMapKernelSets();
const BumpMapKernels& bumpMapReferenceKernels();
// The fastest kernels this machine supports.
const BumpMapKernels& bumpMapKernels();

// Rebuilds the bump source (a packed bottom-up 24-bit image) from `map` shifted by
// the offsets: flat white wherever the map does not reach.
void placeBumpMap(ConstFrameView map, int32_t xOffset, int32_t yOffset, FrameView bump);

// Shades the rectangle `rect` of the frame (the same rectangle of `in`, `out` and
// `bump`), rows wrapping inside the rectangle. `workRows` holds 3 × rect.width bytes.
void shadeBumpRect(ConstFrameView in, FrameView out, ConstFrameView bump, AreaRect rect,
                   const BumpLighting& light, int32_t ambient, const BumpMapKernels& kernels,
                   uint8_t* workRows);

}  // namespace zk
