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

namespace zk {
namespace {

void paintScratchPixel(uint8_t* p, uint32_t& t) {
    t = (t & 0xFFFFFF00u) | p[2];
    const uint32_t u = (t & 0xFEFEFFu) + 0x202020u;
    const uint32_t m = u & 0x1010100u;
    t = (m - (m >> 8)) | u;
    p[0] = static_cast<uint8_t>(t);
    p[1] = static_cast<uint8_t>(t >> 8);
    p[2] = static_cast<uint8_t>(t >> 16);
}

// Painted pixels after which green and red of the running value stay at 255.
constexpr int kClimb = 8;

// Below this many pixels the slices would cost more than they save.
constexpr int64_t kSlicedPaintMinimum = 4096;

// Rows [begin, end) of column x.
struct Run {
    int32_t x, begin, end;
};

void scratchesSliced(AgingRegion region, ScratchParams params, AgingState& state,
                     SliceExecutor& slices) {
    AgingGenerator& g = state.generator;
    const int32_t w = region.width;
    const int32_t h = region.height;
    const int64_t span = int64_t{w} * 256;
    const int32_t count = std::clamp(params.maximumScratches, 0, kScratchSlotCount);
    std::array<Run, kScratchSlotCount> runs;
    int32_t runCount = 0;

    for (int32_t i = 0; i < count; ++i) {
        ScratchSlot& s = state.scratches[i];
        if (s.life == 0) {
            if ((g.draw() >> 28) != 0) continue;
            s.life = static_cast<int32_t>(g.draw() >> 27) + 2;
            s.position = static_cast<int32_t>(g.draw() % static_cast<uint64_t>(span));
            s.velocity = static_cast<int32_t>(g.draw()) >> 23;
            s.skip = h == 1 ? 1 : static_cast<int32_t>(g.draw() % static_cast<uint32_t>(h - 1)) + 1;
            continue;
        }
        const int64_t position = int64_t{s.position} + s.velocity;
        if (position < 0 || position >= span) {
            s.life = 0;
            break;
        }
        s.position = static_cast<int32_t>(position);
        const int32_t x = s.position >> 8;
        int64_t skip = s.skip;
        s.skip = 0;
        s.life -= 1;
        int64_t len = s.life != 0 ? params.runLength : int64_t{g.draw() % static_cast<uint32_t>(h)};
        const int64_t y0 = g.draw() % static_cast<uint32_t>(h);
        if (y0 - skip + len > h) {
            len = h - y0;
            skip = 0;
        }
        // The run ends at h at most (the rule just above); it may be empty.
        const int64_t end = y0 + len - skip;
        if (end > y0) runs[runCount++] = {x, static_cast<int32_t>(y0), static_cast<int32_t>(end)};
    }

    // The first pixels in order, while the running value still climbs.
    uint32_t running = 0;
    int painted = 0;
    for (int32_t r = 0; r < runCount && painted < kClimb; ++r) {
        Run& run = runs[r];
        for (; run.begin < run.end && painted < kClimb; ++run.begin, ++painted)
            paintScratchPixel(region.pixel(run.x, run.begin), running);
    }
    if (painted < kClimb) return;  // nothing left to paint

    int64_t left = 0;
    for (int32_t r = 0; r < runCount; ++r) left += runs[r].end - runs[r].begin;
    if (left < kSlicedPaintMinimum || slices.threadCount() == 1) {
        for (int32_t r = 0; r < runCount; ++r)
            for (int32_t y = runs[r].begin; y < runs[r].end; ++y)
                paintScratchPixel(region.pixel(runs[r].x, y), running);
        return;
    }
    slices.run(h, [&](int32_t begin, int32_t end) {
        uint32_t t = running;  // green and red at 255 from here on
        for (int32_t r = 0; r < runCount; ++r) {
            const Run& run = runs[r];
            const int32_t y1 = std::min(run.end, end);
            for (int32_t y = std::max(run.begin, begin); y < y1; ++y)
                paintScratchPixel(region.pixel(run.x, y), t);
        }
    });
}

}  // namespace

ScratchKernel agingScratchesSliced() {
    return &scratchesSliced;
}

}  // namespace zk
