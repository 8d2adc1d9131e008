#pragma once
// The Aging passes as a table of kernels: filled with the reference first, then
// overridden by faster versions that give the same bytes and the same draws.

#include <cstdint>
#include <optional>

#include "core/effect_area.h"
#include "core/frame.h"
#include "core/kernel_variants.h"
#include "core/slice_executor.h"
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
// The start of every frame: `in` copied to `out` (fill bytes too), except that with
// `mode` nonzero the pixels of `region` (inside the frame, possibly empty) get their
// movie colours from `rows` instead of the copy. `rows` may be any movie-colours
// kernel; it is given regions of whole rows. Rows may run in slices on `slices`.
using FrameStartKernel = void (*)(ConstFrameView in, FrameView out, AreaRect region, int32_t mode,
                                  MovieColorsKernel rows, AgingGenerator& generator,
                                  SliceExecutor& slices);
// The scratch pass; painting may run in row slices on `slices`.
using ScratchKernel = void (*)(AgingRegion region, ScratchParams params, AgingState& state,
                               SliceExecutor& slices);
// The pits pass or the dust pass; the walks may run on `slices`.
using NoiseKernel = void (*)(AgingRegion region, NoiseParams params, AgingState& state,
                             SliceExecutor& slices);

// What one frame runs: the frame start with the movie colours of `mode` (0: only
// the copy) and the passes that are on, each with the settings it read.
struct AgingPasses {
    int32_t mode = 0;
    std::optional<ScratchParams> scratches;
    std::optional<NoiseParams> pits;
    std::optional<NoiseParams> dust;
};

struct AgingKernels;
// One frame: the frame start over `region` (inside the frame, possibly empty),
// then on a nonempty region the scratch, pits and dust passes in that order.
using FrameKernel = void (*)(ConstFrameView in, FrameView out, AreaRect region,
                             const AgingPasses& passes, const AgingKernels& kernels,
                             AgingState& state, SliceExecutor& slices);

struct AgingKernels {
    MovieColorsKernel movieColors;
    FrameStartKernel frameStart;
    ScratchKernel scratches;
    NoiseKernel pits;
    NoiseKernel dust;
    FrameKernel frame;
};

const AgingKernels& agingReferenceKernels();
// Movie colours with the draws made eight generators abreast and the channel
// arithmetic from a table, in plain C++.
MovieColorsKernel agingMovieColorsPortable();
// Movie colours four pixels at a time with SSE4.1, and eight at a time with AVX2;
// null where the build has no such instructions.
MovieColorsKernel agingMovieColorsSse41();
MovieColorsKernel agingMovieColorsAvx2();
// Movie colours of all channels 64 pixels at a time with AVX-512 (other modes as
// the AVX2 kernel); null where the build has no such instructions.
MovieColorsKernel agingMovieColorsAvx512();
// The frame start in row slices: every slice starts its draws from the state the
// serial run has at its first pixel (a generator jump), and the generator ends
// where the serial run leaves it.
FrameStartKernel agingFrameStartSliced();
// The scratch pass with the slots moved serially and the painting in row slices.
ScratchKernel agingScratchesSliced();
// The pits and the dust pass with their walks planned serially and painted in
// parallel from the generator states the plan finds.
NoiseKernel agingPitsSliced();
NoiseKernel agingDustSliced();
// The frame with the planning of the passes beside the frame start: the slots'
// moves and the pits' and specks' generator states depend on no pixel, so they are
// found while the rows are coloured; the passes then only paint. Same bytes, slots,
// counters and draws as the passes in order.
FrameKernel agingFrameOverlapped();
// The frame in two bands of rows, each coloured and painted by the passes in
// turn, on two threads where the slices give them (what the overlapped frame
// runs on fewer than three threads).
FrameKernel agingFrameBanded();
// Every variant, reference first (kernel_variants.h).
const KernelVariants<AgingKernels>& agingKernelVariants();
// The variant this machine and the CPU mask allow.
const AgingKernels& agingKernels();

}  // namespace zk
