#pragma once
// The Dizzy routines as a table of kernels: filled with the reference first, then
// overridden by faster versions that give the same bytes.

#include <cstddef>
#include <cstdint>

#include "core/effect_area.h"
#include "core/frame.h"
#include "core/kernel_variants.h"
#include "core/slice_executor.h"

namespace zk {

// The sampling transform of one frame in 16.16 fixed point: result pixel (x, y) of
// the work rectangle samples the previous result at
// (ustart - y·dv + x·du, vstart + y·du + x·dv).
struct DizzyTransform {
    int32_t du = 0;
    int32_t dv = 0;
    int32_t ustart = 0;
    int32_t vstart = 0;
};

// The transform of a w × h work rectangle for phase t and zoom z, in double
// precision. A rectangle of one pixel, or a zoom of zero, gives the zero transform
// (every pixel samples the rectangle's first pixel).
DizzyTransform dizzyTransform(int32_t w, int32_t h, double t, double z);

// Readable bytes after each result image (after its highest row in memory), so
// that a kernel may read 32 bytes from any pixel of the previous result on.
// Nothing writes them: with rows in slices, a read past the previous result's last
// pixel must not meet a write of the next result's first one.
inline constexpr size_t kDizzyImagePadding = 32;

// Bytes from the start of one result image to the start of the other in their
// block: the image and its padding.
constexpr size_t dizzyImageSpan(size_t imageBytes) {
    return imageBytes + kDizzyImagePadding;
}

// The two result images: rows of exactly width × 3 bytes, `previous` and `next`
// at row 0 of each. Rows follow each other upwards in memory (stride width × 3) or
// downwards (stride −width × 3: row 0 highest, as a top-down frame's rows lie, so
// that a top-down frame and its images can be walked the same way). Each image is
// followed in memory by kDizzyImagePadding readable bytes of its own.
struct DizzyImages {
    const uint8_t* previous = nullptr;
    uint8_t* next = nullptr;
    ptrdiff_t stride = 0;  // ±width × 3
};

// Samples the previous result through `transform` and blends it with the input into
// the next result, for the rectangle `rect` (frame positions, inside the frame),
// and writes the rectangle's new result pixels to the same positions of `out`
// (nothing else of `out`). Rows may run in slices on `slices`.
using DizzyBlendKernel = void (*)(ConstFrameView in, DizzyImages images, AreaRect rect,
                                  DizzyTransform transform, FrameView out, SliceExecutor& slices);

struct DizzyKernels {
    DizzyBlendKernel blend;
};

const DizzyKernels& dizzyReferenceKernels();
// Every variant, reference first (kernel_variants.h): rows in slices, in plain C++
// and with the wider instruction sets.
const KernelVariants<DizzyKernels>& dizzyKernelVariants();
// The variant this machine and the CPU mask allow.
const DizzyKernels& dizzyKernels();

}  // namespace zk
