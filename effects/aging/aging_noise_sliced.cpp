// The pits and dust passes with their painting in row slices. The walks, counts
// and draws are those of the plain passes, made serially; the pixels they reach
// are collected and then painted. All pixels of a pass get the same colour, so
// the order in which they are painted does not matter, and each slice paints the
// collected pixels of its own rows. Short lists are painted at once.

#include <algorithm>

#include "effects/aging/aging_kernels.h"
#include "effects/aging/aging_noise_passes.h"

namespace zk {
namespace {

// Below this many pixels the slices would cost more than they save.
constexpr size_t kSlicedPaintMinimum = 4096;

void paintCollected(AgingRegion region, AgingPaintList& list, uint32_t color,
                    SliceExecutor& slices) {
    const std::vector<AgingPaintList::Point>& points = list.points;
    if (points.size() < kSlicedPaintMinimum || slices.threadCount() == 1) {
        for (const AgingPaintList::Point& p : points)
            aging::paintColor(region.pixel(p.x, p.y), color);
        return;
    }
    // The columns grouped by row (a counting sort), so that a slice finds its rows.
    const size_t h = static_cast<size_t>(region.height);
    std::vector<int32_t>& start = list.rowStart;
    start.assign(h + 1, 0);
    for (const AgingPaintList::Point& p : points) ++start[static_cast<size_t>(p.y) + 1];
    for (size_t y = 0; y < h; ++y) start[y + 1] += start[y];
    list.columns.resize(points.size());
    // Each row's start serves as its cursor and ends as the next row's start.
    for (const AgingPaintList::Point& p : points)
        list.columns[static_cast<size_t>(start[static_cast<size_t>(p.y)]++)] = p.x;
    for (size_t y = h; y > 0; --y) start[y] = start[y - 1];
    start[0] = 0;
    slices.run(region.height, [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y)
            for (int32_t i = list.rowStart[static_cast<size_t>(y)];
                 i < list.rowStart[static_cast<size_t>(y) + 1]; ++i)
                aging::paintColor(region.pixel(list.columns[static_cast<size_t>(i)], y), color);
    });
}

// Collects the pixels a pass reaches and its colour.
struct Collect {
    AgingPaintList& list;
    uint32_t& color;
    void operator()(int32_t x, int32_t y, uint32_t c) const {
        list.points.push_back({x, y});
        color = c;
    }
};

// Room for the most pixels a pass can reach (`walks` walks of up to `steps` pixels),
// but not more than the region has pixels: the memory is taken once, on the first
// frame, and a longer list (walks crossing each other) is rare.
void reserve(AgingPaintList& list, AgingRegion region, int64_t walks, int64_t steps) {
    const uint64_t most = static_cast<uint64_t>(walks) * static_cast<uint64_t>(steps);
    const uint64_t pixels =
        static_cast<uint64_t>(region.width) * static_cast<uint64_t>(region.height);
    const size_t room = static_cast<size_t>(std::min(most, pixels));
    list.points.reserve(room);
    list.columns.reserve(room);
    list.rowStart.reserve(static_cast<size_t>(region.height) + 1);
}

void pitsSliced(AgingRegion region, NoiseParams p, AgingState& state, SliceExecutor& slices) {
    const int64_t unit = state.densityUnit;
    reserve(state.paintList, region, std::max<int64_t>(4 * unit, 1000), 15);
    state.paintList.points.clear();
    uint32_t color = 0;
    aging::pitsPass(region, p, state, Collect{state.paintList, color});
    paintCollected(region, state.paintList, color, slices);
}

void dustSliced(AgingRegion region, NoiseParams p, AgingState& state, SliceExecutor& slices) {
    const int64_t unit = state.densityUnit;
    reserve(state.paintList, region, std::max<int64_t>(4 * unit + 31, 1000), unit + 4);
    state.paintList.points.clear();
    uint32_t color = 0;
    aging::dustPass(region, p, state, Collect{state.paintList, color});
    paintCollected(region, state.paintList, color, slices);
}

}  // namespace

NoiseKernel agingPitsSliced() {
    return &pitsSliced;
}

NoiseKernel agingDustSliced() {
    return &dustSliced;
}

}  // namespace zk
