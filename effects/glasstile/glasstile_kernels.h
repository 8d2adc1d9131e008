#pragma once
// The Glass Tile routines as a table of kernels: filled with the reference first,
// then overridden by faster versions that give the same bytes.

#include "effects/glasstile/glasstile_maps.h"
#include "framework/effect_area.h"
#include "framework/frame.h"

namespace zk {

// The tiles over the whole frame: writes every pixel, not the rows' fill bytes.
using GlassTileFrameKernel = void (*)(ConstFrameView in, FrameView out, GlassTileParams params,
                                      GlassTileMaps& maps);
// Copies the frame, then the tiles of `area` (inside the frame) with the grid
// anchored at the area's corner, sampling only inside the area.
using GlassTileAreaKernel = void (*)(ConstFrameView in, FrameView out, AreaRect area,
                                     GlassTileParams params, GlassTileMaps& maps);

// Kernels may keep their per-geometry state in the maps; the reference uses none.
struct GlassTileKernels {
    GlassTileFrameKernel wholeFrame;
    GlassTileAreaKernel effectArea;
};

const GlassTileKernels& glassTileReferenceKernels();
// Kernels that compute the row and column mappings once per geometry.
const GlassTileKernels& glassTileMappedKernels();
// The fastest kernels this machine supports.
const GlassTileKernels& glassTileKernels();

}  // namespace zk
