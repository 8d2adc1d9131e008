#pragma once
// The Glass Tile routines as a table of kernels: filled with the reference first,
// then overridden by faster versions that give the same bytes.

#include "core/effect_area.h"
#include "core/frame.h"
#include "core/kernel_variants.h"
#include "core/slice_executor.h"
#include "effects/glasstile/glasstile_maps.h"

namespace zk {

// What a kernel may use besides the frames: where row slices run, and the maps in
// which it may keep its per-geometry state (the reference uses neither).
struct GlassTileContext {
    SliceExecutor& slices;
    GlassTileMaps& maps;
};

// The tiles over the whole frame: writes every pixel, not the rows' fill bytes.
using GlassTileFrameKernel = void (*)(ConstFrameView in, FrameView out, GlassTileParams params,
                                      GlassTileContext& context);
// Copies the frame, then the tiles of `area` (inside the frame) with the grid
// anchored at the area's corner, sampling only inside the area.
using GlassTileAreaKernel = void (*)(ConstFrameView in, FrameView out, AreaRect area,
                                     GlassTileParams params, GlassTileContext& context);

struct GlassTileKernels {
    GlassTileFrameKernel wholeFrame;
    GlassTileAreaKernel effectArea;
};

const GlassTileKernels& glassTileReferenceKernels();
// Every variant, reference first (kernel_variants.h): kernels that compute the row
// and column mappings once per geometry and run rows in slices, copying pixels in
// plain C++ or with the wider instruction sets.
const KernelVariants<GlassTileKernels>& glassTileKernelVariants();
// The variant this machine and the CPU mask allow.
const GlassTileKernels& glassTileKernels();

}  // namespace zk
