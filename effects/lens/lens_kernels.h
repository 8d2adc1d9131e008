#pragma once
// The Lens routines as a table of kernels: filled with the reference first, then
// overridden by faster versions that give the same bytes.

#include <cstdint>

#include "core/effect_area.h"
#include "core/frame.h"
#include "core/kernel_variants.h"
#include "core/slice_executor.h"
#include "effects/lens/lens_source_map.h"

namespace zk {

struct LensParams {
    int32_t refraction = 20;       // refractive index × 10; any stored value
    bool keepSurroundings = true;  // false: pixels outside the lens are white
};

// What a kernel may use besides the frames: where row slices run, and the map in
// which it may keep its per-geometry state (the reference uses neither).
struct LensContext {
    SliceExecutor& slices;
    LensSourceMap& map;
};

// The lens over the whole frame: writes every pixel, not the rows' fill bytes.
using LensFrameKernel = void (*)(ConstFrameView in, FrameView out, LensParams params,
                                 LensContext& context);
// Fills the whole output (copy or white), then the lens inscribed in `area`, which
// lies inside the frame, sampling only inside the area.
using LensAreaKernel = void (*)(ConstFrameView in, FrameView out, AreaRect area, LensParams params,
                                LensContext& context);

struct LensKernels {
    LensFrameKernel wholeFrame;
    LensAreaKernel effectArea;
};

const LensKernels& lensReferenceKernels();
// Every variant, reference first (kernel_variants.h): kernels that compute the
// source positions once per geometry and reuse them, running rows in slices and
// copying pixels in plain C++, with AVX2 gathers of the map's offsets, or with
// byte shuffles of input windows (SSE4.1, the fastest).
const KernelVariants<LensKernels>& lensKernelVariants();
// The variant this machine and the CPU mask allow.
const LensKernels& lensKernels();

// The first step of the effect-area variant: the whole output (fill bytes too) a
// copy of the input, or every byte 255.
void fillLensSurroundings(ConstFrameView in, FrameView out, bool keepSurroundings);
// The same with rows in slices.
void fillLensSurroundings(ConstFrameView in, FrameView out, bool keepSurroundings,
                          SliceExecutor& slices);

}  // namespace zk
