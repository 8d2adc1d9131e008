#pragma once
// The scratch, pits and dust passes of the faster kernels split in two: a plan that
// makes every draw of the pass in order and touches no pixel, and a paint that
// follows the plan, in parallel where it can. The plan of a frame can so be made
// while the frame start still colours the rows.

#include <array>
#include <cstdint>

#include "effects/aging/aging_kernels.h"

namespace zk::aging {

// ---- Scratches ------------------------------------------------------------------

// Rows [begin, end) of column x.
struct ScratchRun {
    int32_t x, begin, end;
};

// The runs one frame's scratches paint, in painting order.
struct ScratchRuns {
    std::array<ScratchRun, kScratchSlotCount> runs;
    int32_t count = 0;
};

// Moves the slots of a w × h region one frame on, with the plain pass's draws.
ScratchRuns moveScratches(int32_t w, int32_t h, ScratchParams params, AgingState& state);
// Paints the runs with the plain pass's bytes, in row slices where they are long.
void paintScratchRuns(AgingRegion region, ScratchRuns& runs, SliceExecutor& slices);

// ---- Pits and dust --------------------------------------------------------------

// The least threads on which walks are planned ahead and painted in parallel: the
// plan costs about what one thread saves by sharing the paint, and two threads
// painting speckles over the same rows pass cache lines to and fro (two threads
// were slower than one). Two threads paint in bands of rows instead
// (agingFrameBanded).
inline constexpr int kParallelWalkThreads = 3;

// Walks planned at once: their starting states fit a small array.
inline constexpr int32_t kWalkBatch = 1024;

// The walks of one pits or dust pass: what the pass fixed before its first walk,
// and the generator states of the next walks to paint.
struct NoiseWalks {
    enum class Kind { Pit, Speck } kind = Kind::Pit;
    uint32_t color = 0;
    int64_t unplanned = 0;  // walks whose start is not yet known
    int32_t planned = 0;    // walks with their start in `starts`, not yet painted
    // Specks only: the steps, the density unit and the longest step of the table.
    DirectionSteps directions{};
    uint32_t unit = 1;
    int64_t reach = 0;
    std::array<uint32_t, kWalkBatch> starts;
};

// The pass up to its first walk: colour, count and burst counter, with the plain
// pass's draws.
NoiseWalks beginPits(AgingRegion region, NoiseParams params, AgingState& state);
NoiseWalks beginDust(AgingRegion region, NoiseParams params, AgingState& state);
// Finds the starts of the next walks (up to a batch), advancing `g` over them.
void planWalks(AgingRegion region, NoiseWalks& walks, AgingGenerator& g);
// Paints every walk left, planning further batches from `g`, which ends where the
// plain pass leaves the generator.
void paintWalks(AgingRegion region, NoiseWalks& walks, AgingGenerator& g, SliceExecutor& slices);
// Makes the draws of every unplanned walk from `g`, which ends where the plain
// pass leaves the generator, and paints only the walks' pixels in region rows
// [lo, hi). A walk that cannot reach those rows is jumped over where it surely
// stays inside the region, else followed without painting. With `plan`, and
// walks that fit a batch, the walks' starts are kept there as planned walks.
void paintWalksInRows(AgingRegion region, const NoiseWalks& walks, AgingGenerator& g, int32_t lo,
                      int32_t hi, NoiseWalks* plan = nullptr);
// Paints the planned walks' pixels in region rows [lo, hi), following only the
// walks that can reach them.
void paintPlannedWalksInRows(AgingRegion region, const NoiseWalks& walks, int32_t lo, int32_t hi);

}  // namespace zk::aging
