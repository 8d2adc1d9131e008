// The frame on one or two threads: the frame cut into two bands of rows, each
// band coloured and then painted by the passes in their order, so that every
// pixel is painted where its band was just coloured, in that thread's cache. The
// draws of the passes depend on no pixel: every band makes all of them from the
// state the movie colours leave (a generator jump), the slots' moves and the
// pits' count first, on the calling thread. A band then follows the scratch runs
// and the pits and specks that can reach its rows, painting only those rows, and
// jumps over the other walks. Scratch pixels take their climb from their place
// in the pass (paintScratchPixelAt), and the walks of a pass all paint one
// colour, so each pixel gets the paints of the passes in order. Same bytes,
// slots, counters and draws as the passes in order.

#include <algorithm>
#include <array>
#include <atomic>

#include "effects/aging/aging_kernels.h"
#include "effects/aging/aging_pass_plans.h"
#include "effects/aging/aging_scratch_walk.h"

namespace zk {
namespace {

constexpr int kBands = 2;

void paintScratchesInRows(AgingRegion area, const aging::ScratchRuns& runs, int32_t lo,
                          int32_t hi) {
    int64_t index = 0;  // of the run's first pixel in the pass
    for (int32_t i = 0; i < runs.count; ++i) {
        const aging::ScratchRun& run = runs.runs[i];
        const int32_t end = std::min(run.end, hi);
        for (int32_t y = std::max(run.begin, lo); y < end; ++y)
            aging::paintScratchPixelAt(area.pixel(run.x, y), index + (y - run.begin));
        index += run.end - run.begin;
    }
}

// What the dust pass leaves in the state: found by every band, kept from band 0.
struct DustEnd {
    AgingGenerator generator;
    int32_t dustBurst = 0;
};

// The walks' starts as the first band to make the draws found them, for a band
// that runs later (on a thread that came late, or after it on the same thread) to
// follow only its own walks. Claimed by one band; read only once it is ready.
struct SharedPlan {
    enum : int { kFree, kClaimed, kReady, kUnusable };
    std::atomic<int> stage{kFree};
    aging::NoiseWalks pits, dust;
    DustEnd end;
};

// The walks of a band; `alone` when it is the whole frame (no other band will
// come to use the plan).
void paintBandWalks(AgingRegion area, const AgingPasses& passes, const AgingState& state,
                    const aging::NoiseWalks& pits, int32_t lo, int32_t hi, bool alone,
                    SharedPlan& shared, DustEnd& end) {
    if (shared.stage.load(std::memory_order_acquire) == SharedPlan::kReady) {
        aging::paintPlannedWalksInRows(area, shared.pits, lo, hi);
        aging::paintPlannedWalksInRows(area, shared.dust, lo, hi);
        end = shared.end;
        return;
    }
    int free = SharedPlan::kFree;
    const bool keeps = !alone && shared.stage.compare_exchange_strong(free, SharedPlan::kClaimed,
                                                                      std::memory_order_acq_rel);
    if (keeps) shared.pits = pits;  // no walks planned: a pass that is off paints none
    AgingState local = state;       // the draws of this band's copy of the passes
    bool kept = true;
    if (passes.pits) {
        aging::paintWalksInRows(area, pits, local.generator, lo, hi,
                                keeps ? &shared.pits : nullptr);
        kept = pits.unplanned <= aging::kWalkBatch;
    }
    if (passes.dust) {
        const aging::NoiseWalks dust = aging::beginDust(area, *passes.dust, local);
        if (keeps) shared.dust = dust;
        aging::paintWalksInRows(area, dust, local.generator, lo, hi,
                                keeps ? &shared.dust : nullptr);
        kept = kept && dust.unplanned <= aging::kWalkBatch;
    }
    end = {local.generator, local.dustBurst};
    if (keeps) {
        shared.end = end;
        shared.stage.store(kept ? SharedPlan::kReady : SharedPlan::kUnusable,
                           std::memory_order_release);
    }
}

void frameBanded(ConstFrameView in, FrameView out, AreaRect region, const AgingPasses& passes,
                 const AgingKernels& kernels, AgingState& state, SliceExecutor& slices) {
    const bool inRegion = region.width > 0 && region.height > 0;
    if (!inRegion || !(passes.scratches || passes.pits || passes.dust)) {
        agingReferenceKernels().frame(in, out, region, passes, kernels, state, slices);
        return;
    }
    const AgingRegion area{out.pixel(region.x0, region.y0), out.stride, region.width,
                           region.height};
    const uint32_t colours = state.generator.state;
    if (passes.mode != 0)
        state.generator.state =
            agingJump(uint64_t(region.width) * uint64_t(region.height)).apply(colours);
    aging::ScratchRuns runs;
    if (passes.scratches)
        runs = aging::moveScratches(region.width, region.height, *passes.scratches, state);
    aging::NoiseWalks pits;
    if (passes.pits) pits = aging::beginPits(area, *passes.pits, state);
    std::array<DustEnd, kBands> ends;
    SharedPlan shared;

    // Bands given to one call are one band: a pool that keeps the run on one
    // thread so makes the passes' draws once.
    slices.run(kBands, [&](int32_t first, int32_t last) {
        const int32_t r0 = static_cast<int32_t>(int64_t{in.height} * first / kBands);
        const int32_t r1 = static_cast<int32_t>(int64_t{in.height} * last / kBands);
        const ConstFrameView bandIn{in.row(r0), in.width, r1 - r0, in.stride, in.bytesPerPixel};
        const FrameView bandOut{out.row(r0), out.width, r1 - r0, out.stride, out.bytesPerPixel};
        // The band's rows of the region, in region rows.
        const int32_t lo = std::clamp(r0 - region.y0, 0, region.height);
        const int32_t hi = std::clamp(r1 - region.y0, 0, region.height);
        const AreaRect bandRegion{region.x0, region.y0 + lo - r0, region.width, hi - lo};
        AgingGenerator g{agingJump(uint64_t(lo) * uint64_t(region.width)).apply(colours)};
        kernels.frameStart(bandIn, bandOut, bandRegion, passes.mode, kernels.movieColors, g,
                           serialExecutor());
        if (passes.scratches) paintScratchesInRows(area, runs, lo, hi);
        paintBandWalks(area, passes, state, pits, lo, hi, first == 0 && last == kBands, shared,
                       ends[static_cast<size_t>(first)]);
    });
    state.generator = ends[0].generator;
    state.dustBurst = ends[0].dustBurst;
}

}  // namespace

FrameKernel agingFrameBanded() {
    return &frameBanded;
}

}  // namespace zk
