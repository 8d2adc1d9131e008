// The pits and dust passes with their walks spread over threads. The walks never
// read a pixel: where a pit or speck goes follows from the draws alone, and every
// walk of one pass paints the same colour, so the order of the paints within a
// pass cannot change a byte (pits still come before dust, one pass after the other).
// What has to stay in order is the generator: each walk starts where the one
// before it left it. A serial plan finds these starting states cheaply: a walk
// that starts farther from the region's edges than it can move in all its steps
// never stops early, so it makes a known number of draws and the plan jumps over
// them; only walks that start near an edge are followed draw by draw. The walks
// then run in parallel from their starting states, and the generator ends where
// the serial pass leaves it. Counts, colours, bursts and draws equal the plain
// passes'.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>

#include "effects/aging/aging_kernels.h"
#include "effects/aging/aging_settings.h"

namespace zk {
namespace {

// Walks planned at once: their starting states fit a small array on the stack.
constexpr int32_t kBatch = 1024;
// Fewer walks than this are painted on the calling thread straight away.
constexpr int64_t kParallelMinimum = 64;

constexpr uint32_t kRandomModeDustColor = 0x101010;
constexpr uint32_t kRandomModePitsColor = 0xC0C0C0;

// The jumps over 0 .. 255 draws; longer ones are composed when needed.
constexpr std::array<AgingJump, 256> kShortJumps = [] {
    std::array<AgingJump, 256> t{};
    for (size_t n = 1; n < t.size(); ++n)
        t[n] = {t[n - 1].mul * AgingGenerator::kMultiplier,
                t[n - 1].add * AgingGenerator::kMultiplier + AgingGenerator::kIncrement};
    return t;
}();

uint32_t skip(uint32_t state, uint64_t draws) {
    return draws < kShortJumps.size() ? kShortJumps[draws].apply(state)
                                      : agingJump(draws).apply(state);
}

// Walks of one pass may paint the same pixel from two threads, always with the
// same colour; relaxed atomic stores make that well defined at the cost of a plain store.
void paintShared(uint8_t* p, uint32_t c) {
    std::atomic_ref<uint8_t>(p[0]).store(static_cast<uint8_t>(c >> 16), std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(p[1]).store(static_cast<uint8_t>(c >> 8), std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(p[2]).store(static_cast<uint8_t>(c), std::memory_order_relaxed);
}

// ---- The walks, painting through `paint(x, y)` -----------------------------------

// A speck: start, direction and length drawn, then a walk that turns by at most one
// compass step after every pixel and stops when it leaves the region.
template <typename Paint>
void walkSpeck(AgingRegion region, const DirectionSteps& directions, uint32_t unit,
               AgingGenerator& g, Paint&& paint) {
    const uint32_t w = static_cast<uint32_t>(region.width);
    const uint32_t h = static_cast<uint32_t>(region.height);
    int32_t x = static_cast<int32_t>(g.draw() % w);
    int32_t y = static_cast<int32_t>(g.draw() % h);
    uint32_t d = g.draw() >> 29;
    const uint32_t len = g.draw() % unit + 5;
    for (uint32_t k = 0; k < len; ++k) {
        paint(x, y);
        y += directions[d].dy;
        x += directions[d].dx;
        if (x < 0 || x >= region.width || y < 0 || y >= region.height) break;
        d = (d + g.draw() % 3 - 1) & 7;
    }
}

// A pit: a start drawn inside the region less its last column and row, then a walk
// over neighbouring pixels (standing still included), each step tested before it paints.
template <typename Paint>
void walkPit(AgingRegion region, AgingGenerator& g, Paint&& paint) {
    int32_t x = static_cast<int32_t>(g.draw() % static_cast<uint32_t>(region.width - 1));
    int32_t y = static_cast<int32_t>(g.draw() % static_cast<uint32_t>(region.height - 1));
    const uint32_t len = g.draw() >> 28;
    for (uint32_t k = 0; k < len; ++k) {
        x += static_cast<int32_t>(g.draw() % 3) - 1;
        y += static_cast<int32_t>(g.draw() % 3) - 1;
        if (x < 0 || x >= region.width || y < 0 || y >= region.height) break;
        paint(x, y);
    }
}

const auto kNoPaint = [](int32_t, int32_t) {};

// True when every position reachable in `steps` moves of at most `reach` pixels
// each from (x, y) lies inside the region.
bool staysInside(AgingRegion region, int64_t x, int64_t y, int64_t steps, int64_t reach) {
    const int64_t r = steps * reach;
    return x - r >= 0 && x + r < region.width && y - r >= 0 && y + r < region.height;
}

// Advances `g` over one speck's draws without painting.
void planSpeck(AgingRegion region, const DirectionSteps& directions, uint32_t unit, int64_t reach,
               AgingGenerator& g) {
    const AgingGenerator start = g;
    const uint32_t w = static_cast<uint32_t>(region.width);
    const uint32_t h = static_cast<uint32_t>(region.height);
    const int64_t x = g.draw() % w;
    const int64_t y = g.draw() % h;
    g.draw();  // direction
    const uint32_t len = g.draw() % unit + 5;
    if (staysInside(region, x, y, len, reach)) {
        g.state = skip(g.state, len);  // one turn after each of the len pixels
        return;
    }
    g = start;
    walkSpeck(region, directions, unit, g, kNoPaint);
}

// Advances `g` over one pit's draws without painting.
void planPit(AgingRegion region, AgingGenerator& g) {
    const AgingGenerator start = g;
    const int64_t x = g.draw() % static_cast<uint32_t>(region.width - 1);
    const int64_t y = g.draw() % static_cast<uint32_t>(region.height - 1);
    const uint32_t len = g.draw() >> 28;
    if (staysInside(region, x, y, len, 1)) {
        g.state = skip(g.state, 2 * uint64_t{len});  // an x and a y draw per step
        return;
    }
    g = start;
    walkPit(region, g, kNoPaint);
}

// Paints `n` walks of one pass in `color`, in parallel batches when they are many.
// `plan(g)` advances a generator over one walk; `walk(g, paint)` makes the walk.
template <typename Plan, typename Walk>
void paintWalks(AgingRegion region, int64_t n, uint32_t color, AgingGenerator& g,
                SliceExecutor& slices, Plan&& plan, Walk&& walk) {
    if (n <= 0) return;
    if (n < kParallelMinimum || slices.threadCount() == 1) {
        const auto paint = [&](int32_t x, int32_t y) { paintShared(region.pixel(x, y), color); };
        for (int64_t i = 0; i < n; ++i) walk(g, paint);
        return;
    }
    std::array<uint32_t, kBatch> starts;
    for (int64_t done = 0; done < n;) {
        const auto count = static_cast<int32_t>(std::min<int64_t>(kBatch, n - done));
        for (int32_t i = 0; i < count; ++i) {
            starts[i] = g.state;
            plan(g);
        }
        slices.run(count, [&](int32_t begin, int32_t end) {
            const auto paint = [&](int32_t x, int32_t y) {
                paintShared(region.pixel(x, y), color);
            };
            for (int32_t i = begin; i < end; ++i) {
                AgingGenerator local{starts[i]};
                walk(local, paint);
            }
        });
        done += count;
    }
}

// ---- The passes: counts, colours and bursts as in the plain passes ----------------

uint32_t passColor(const NoiseParams& p, uint32_t builtIn, AgingGenerator& g) {
    switch (p.colorType) {
        case kNoiseRandom:
            return g.draw() & 0xFFFFFF;
        case kNoiseCustom:
            return static_cast<uint32_t>(p.color);
        default:
            return builtIn;
    }
}

void startDustBurst(AgingState& state) {
    if ((state.generator.draw() >> 28) == 0)
        state.dustBurst = static_cast<int32_t>(state.generator.draw() >> 29);
}

void dustSliced(AgingRegion region, NoiseParams p, AgingState& state, SliceExecutor& slices) {
    AgingGenerator& g = state.generator;
    const uint32_t passColour = passColor(p, static_cast<uint32_t>(kDefaultDustColor), g);
    const int64_t unitCount = 4 * int64_t{state.densityUnit};
    int64_t n = 0;
    uint32_t color = passColour;
    if (p.random) {
        if (state.dustBurst == 0) return startDustBurst(state);
        n = (g.draw() >> 27) + unitCount;
        color = kRandomModeDustColor;
        state.dustBurst -= 1;
    } else {
        if (!p.always && state.dustBurst == 0) return startDustBurst(state);
        n = p.randomDensity ? (g.draw() >> 27) + unitCount : int64_t{p.density} * 10;
        if (!p.always) state.dustBurst -= 1;
    }
    // The burst counter changes before the specks here, after them in the plain
    // pass: no speck reads it.
    const DirectionSteps directions = state.directions;
    const auto unit = static_cast<uint32_t>(state.densityUnit);
    int64_t reach = 0;
    for (const DirectionStep& s : directions)
        reach = std::max({reach, std::abs(int64_t{s.dx}), std::abs(int64_t{s.dy})});
    paintWalks(
        region, n, color, g, slices,
        [&](AgingGenerator& walker) { planSpeck(region, directions, unit, reach, walker); },
        [&](AgingGenerator& walker, auto& paint) {
            walkSpeck(region, directions, unit, walker, paint);
        });
}

void pitsBurstTest(AgingState& state) {
    if ((state.generator.draw() >> 27) == 0)
        state.pitsBurst = static_cast<int32_t>(state.generator.draw() >> 28) + 20;
}

int64_t pitsBurstCount(uint32_t u2, AgingState& state) {
    const int64_t n = state.generator.draw() % u2 + u2;
    state.pitsBurst -= 1;
    return n;
}

void pitsSliced(AgingRegion region, NoiseParams p, AgingState& state, SliceExecutor& slices) {
    if (region.width < 2 || region.height < 2) return;
    AgingGenerator& g = state.generator;
    const uint32_t color = passColor(p, static_cast<uint32_t>(kDefaultPitsColor), g);
    const uint32_t u2 = 2 * static_cast<uint32_t>(state.densityUnit);
    int64_t n = 0;
    uint32_t paint = color;
    if (p.random) {
        if (state.pitsBurst != 0) {
            n = pitsBurstCount(u2, state);
        } else {
            n = g.draw() % u2;
            pitsBurstTest(state);
        }
        paint = kRandomModePitsColor;
    } else if (p.always) {
        n = p.randomDensity ? int64_t{g.draw() % u2 + u2} : int64_t{p.density} * 10;
    } else if (state.pitsBurst != 0) {
        n = pitsBurstCount(u2, state);
    } else {
        n = p.randomDensity ? int64_t{g.draw() % u2} : int64_t{p.density} * 10;
        pitsBurstTest(state);
    }
    paintWalks(
        region, n, paint, g, slices, [&](AgingGenerator& walker) { planPit(region, walker); },
        [&](AgingGenerator& walker, auto& painter) { walkPit(region, walker, painter); });
}

}  // namespace

NoiseKernel agingPitsSliced() {
    return &pitsSliced;
}

NoiseKernel agingDustSliced() {
    return &dustSliced;
}

}  // namespace zk
