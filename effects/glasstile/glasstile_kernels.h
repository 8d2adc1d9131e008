#pragma once
// The Glass Tile routines as a table of kernels: filled with the reference first,
// then overridden by faster versions that give the same bytes.

#include "effects/glasstile/glasstile_maps.h"
#include "core/effect_area.h"
#include "core/frame.h"
#include "core/slice_executor.h"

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
// Kernels that compute the row and column mappings once per geometry and run rows
// in slices; the widest copy the machine has, or plain scalar copies.
const GlassTileKernels& glassTileMappedScalarKernels();
const GlassTileKernels& glassTileMappedKernels();
// The fastest kernels this machine supports.
const GlassTileKernels& glassTileKernels();

}  // namespace zk
