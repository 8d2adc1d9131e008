// The scratch pass with its painting in row slices. The slots move, are born and
// draw exactly as in the plain pass, serially; what they paint is kept as runs of
// rows in one column each, in painting order. The running value then decides how
// the runs can be split: it carries from pixel to pixel only in its green and red
// bytes, and those climb by 32 per pixel and stay at 255 from the eighth painted
// pixel of the frame on. So the first eight pixels are painted in order, and every
// later pixel depends only on its own red byte at that moment: row slices paint
// their rows of every run, run after run, which keeps the order of the paints of
// any one pixel. Same bytes, slots and draws as the plain pass.

#include <algorithm>
#include <array>

#include "effects/aging/aging_kernels.h"
#include "effects/aging/aging_pass_plans.h"
#include "effects/aging/aging_scratch_walk.h"

namespace zk {
namespace {

// Painted pixels after which green and red of the running value stay at 255.
constexpr int kClimb = 8;

// Below this many pixels the slices would cost more than they save.
constexpr int64_t kSlicedPaintMinimum = 4096;

}  // namespace

namespace aging {

ScratchRuns moveScratches(int32_t w, int32_t h, ScratchParams params, AgingState& state) {
    ScratchRuns r;
    walkScratches(w, h, params, state, [&](int32_t x, int32_t yBegin, int32_t yEnd) {
        if (yEnd > yBegin) r.runs[r.count++] = {x, yBegin, yEnd};
    });
    return r;
}

void paintScratchRuns(AgingRegion region, ScratchRuns& r, SliceExecutor& slices) {
    const int32_t h = region.height;
    auto& runs = r.runs;
    const int32_t runCount = r.count;

    // The first pixels in order, while the running value still climbs.
    uint32_t running = 0;
    int painted = 0;
    for (int32_t i = 0; i < runCount && painted < kClimb; ++i) {
        ScratchRun& run = runs[i];
        for (; run.begin < run.end && painted < kClimb; ++run.begin, ++painted)
            paintScratchPixel(region.pixel(run.x, run.begin), running);
    }
    if (painted < kClimb) return;  // nothing left to paint

    int64_t left = 0;
    for (int32_t i = 0; i < runCount; ++i) left += runs[i].end - runs[i].begin;
    if (left < kSlicedPaintMinimum || slices.threadCount() == 1) {
        for (int32_t i = 0; i < runCount; ++i)
            for (int32_t y = runs[i].begin; y < runs[i].end; ++y)
                paintScratchPixel(region.pixel(runs[i].x, y), running);
        return;
    }
    slices.run(h, [&](int32_t begin, int32_t end) {
        uint32_t t = running;  // green and red at 255 from here on
        for (int32_t i = 0; i < runCount; ++i) {
            const ScratchRun& run = runs[i];
            const int32_t y1 = std::min(run.end, end);
            for (int32_t y = std::max(run.begin, begin); y < y1; ++y)
                paintScratchPixel(region.pixel(run.x, y), t);
        }
    });
}

}  // namespace aging

namespace {

void scratchesSliced(AgingRegion region, ScratchParams params, AgingState& state,
                     SliceExecutor& slices) {
    aging::ScratchRuns runs = aging::moveScratches(region.width, region.height, params, state);
    aging::paintScratchRuns(region, runs, slices);
}

}  // namespace

ScratchKernel agingScratchesSliced() {
    return &scratchesSliced;
}

}  // namespace zk
