#pragma once
// The Lens routines as a table of kernels: filled with the reference first, then
// overridden by faster versions that give the same bytes.

#include <cstdint>

#include "effects/lens/lens_source_map.h"
#include "framework/effect_area.h"
#include "framework/frame.h"

namespace zk {

struct LensParams {
    int32_t refraction = 20;       // refractive index × 10; any stored value
    bool keepSurroundings = true;  // false: pixels outside the lens are white
};

// The lens over the whole frame: writes every pixel, not the rows' fill bytes.
using LensFrameKernel = void (*)(ConstFrameView in, FrameView out, LensParams params,
                                 LensSourceMap& map);
// Fills the whole output (copy or white), then the lens inscribed in `area`, which
// lies inside the frame, sampling only inside the area.
using LensAreaKernel = void (*)(ConstFrameView in, FrameView out, AreaRect area, LensParams params,
                                LensSourceMap& map);

// Kernels may keep their per-geometry state in the map; the reference uses none.
struct LensKernels {
    LensFrameKernel wholeFrame;
    LensAreaKernel effectArea;
};

const LensKernels& lensReferenceKernels();
// Kernels that compute the source positions once per geometry and reuse them.
const LensKernels& lensMappedKernels();
// The fastest kernels this machine supports.
const LensKernels& lensKernels();

// The first step of the effect-area variant: the whole output (fill bytes too) a
// copy of the input, or every byte 255.
void fillLensSurroundings(ConstFrameView in, FrameView out, bool keepSurroundings);

}  // namespace zk
