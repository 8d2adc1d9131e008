#pragma once
// The Aging passes as a table of kernels: filled with the reference first, then
// overridden by faster versions that give the same bytes and the same draws.

#include <cstdint>

#include "effects/aging/aging_state.h"

namespace zk {

// Settings of the dust pass or of the pits pass, read when the pass starts.
// Values are already brought into the ranges the passes need.
struct NoiseParams {
    bool random = true;         // RandomDust / RandomPits
    bool randomDensity = true;  // RandomDustDensity / RandomPitsDensity
    bool always = false;        // AlwaysAddDust / AlwaysAddPits
    int32_t density = 1;        // 0 .. 100
    int32_t colorType = 2;      // 1, 2 or 4
    int32_t color = 0;          // custom colour, COLORREF layout
};

struct ScratchParams {
    int32_t maximumScratches = 2;  // 0 .. 100
    int64_t runLength = 1;         // rows painted per frame by a scratch between its first and last
};

// Movie colours of every region pixel, read from `in` and written to `out` (regions
// of the same size); `mode` is one of the five MOVIE_COLORS values.
using MovieColorsKernel = void (*)(ConstAgingRegion in, AgingRegion out, int32_t mode,
                                   AgingGenerator& generator);
using ScratchKernel = void (*)(AgingRegion region, ScratchParams params, AgingState& state);
using NoiseKernel = void (*)(AgingRegion region, NoiseParams params, AgingState& state);

struct AgingKernels {
    MovieColorsKernel movieColors;
    ScratchKernel scratches;
    NoiseKernel pits;
    NoiseKernel dust;
};

const AgingKernels& agingReferenceKernels();
// Movie colours with the draws made eight generators abreast and the channel
// arithmetic from a table.
MovieColorsKernel agingMovieColorsBatched();
// Movie colours four pixels at a time with SSE4.1; null when the machine lacks it.
MovieColorsKernel agingMovieColorsSse41();
// The fastest kernels this machine supports.
const AgingKernels& agingKernels();

}  // namespace zk
