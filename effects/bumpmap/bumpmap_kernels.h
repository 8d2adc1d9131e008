#pragma once
// The Bump Map routines: the lighting terms, the map placement, the row walk with
// its wraps, and the kernels (grey heights, shading, the walk over a frame) held in
// a table that is filled with the reference first and then overridden by faster
// versions that give the same bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "core/effect_area.h"
#include "core/frame.h"
#include "core/kernel_variants.h"
#include "core/slice_executor.h"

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

// Where the map lands on the bump source: `rows` × `columns` pixels from the map's
// (srcColumn, srcRow) on to the bump source's (dstColumn, dstRow); nothing when
// either count is below 1. Everything else of the bump source is flat white.
struct BumpPlacement {
    int64_t srcColumn = 0, srcRow = 0, dstColumn = 0, dstRow = 0;
    int64_t columns = 0, rows = 0;
    bool empty() const { return rows < 1 || columns < 1; }
};
BumpPlacement placeBumpMapAt(int32_t mapWidth, int32_t mapHeight, int32_t xOffset, int32_t yOffset,
                             int32_t width, int32_t height);

// One frame's shading job. `in` and `out` are distinct buffers; `map` is the map
// source (the input frame itself or the caller's map). The walk writes every byte of
// `out`: the shaded rectangle, and the input everywhere else (fill bytes included).
struct BumpFrame {
    ConstFrameView in;
    FrameView out;
    ConstFrameView map;
    int32_t xOffset, yOffset;
    AreaRect rect;  // the rectangle shaded, rows and columns wrapping inside it
    const BumpLighting& light;
    int32_t ambient;
};

// Memory a frame walk keeps between frames: reserved on the first frame that needs
// it and kept, so later frames of a stream allocate nothing.
class BumpWork {
  public:
    // False when the memory cannot be had.
    bool reserveBump(size_t bytes) { return reserve(bump_, bumpBytes_, bytes); }
    bool reserveRows(size_t bytes) { return reserve(rows_, rowsBytes_, bytes); }
    uint8_t* bump() const { return bump_.get(); }
    uint8_t* rows() const { return rows_.get(); }
    size_t heldBytes() const { return bumpBytes_ + rowsBytes_; }
    void release() { *this = BumpWork{}; }

  private:
    static bool reserve(std::unique_ptr<uint8_t[]>& block, size_t& held, size_t bytes);
    std::unique_ptr<uint8_t[]> bump_;  // the bump source, for walks that place the map
    size_t bumpBytes_ = 0;
    std::unique_ptr<uint8_t[]> rows_;  // rows of heights
    size_t rowsBytes_ = 0;
};

struct BumpMapKernels;
// Shades frame.rect of frame.out and copies the rest of the frame. False, with
// nothing written, when memory was missing; the caller then passes the frame through.
using BumpFrameKernel = bool (*)(const BumpFrame& frame, const BumpMapKernels& kernels,
                                 SliceExecutor& slices, BumpWork& work);

struct BumpMapKernels {
    BumpGreyRowKernel greyRow;
    BumpShadeRowKernel shadeRow;
    BumpFrameKernel frame;
};

// Every variant, reference first (kernel_variants.h).
const KernelVariants<BumpMapKernels>& bumpMapKernelVariants();
const BumpMapKernels& bumpMapReferenceKernels();
// The variant this machine and the CPU mask allow.
const BumpMapKernels& bumpMapKernels();

// Rebuilds the bump source (a packed bottom-up 24-bit image) from `map` shifted by
// the offsets: flat white wherever the map does not reach.
void placeBumpMap(ConstFrameView map, int32_t xOffset, int32_t yOffset, FrameView bump);

// Shades the rectangle `rect` of the frame (the same rectangle of `in`, `out` and
// `bump`), rows wrapping inside the rectangle. `workRows` holds 3 × rect.width bytes.
void shadeBumpRect(ConstFrameView in, FrameView out, ConstFrameView bump, AreaRect rect,
                   const BumpLighting& light, int32_t ambient, const BumpMapKernels& kernels,
                   uint8_t* workRows);

// The frame walks. Placed: the frame is copied, the map is placed into a bump source
// of the frame's size and the rows are walked in order on the calling thread, as the
// effect is defined. Sliced: the rows are split into slices that run in parallel,
// each with its own three rows of heights, read straight from the map source (white
// where the map does not reach) instead of a placed copy; each slice copies the
// bytes of its rows outside the rectangle, and further slices copy the rows above
// and below it.
bool shadeBumpFramePlaced(const BumpFrame& frame, const BumpMapKernels& kernels,
                          SliceExecutor& slices, BumpWork& work);
bool shadeBumpFrameSliced(const BumpFrame& frame, const BumpMapKernels& kernels,
                          SliceExecutor& slices, BumpWork& work);

}  // namespace zk
