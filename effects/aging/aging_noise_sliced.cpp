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
#include "effects/aging/aging_noise_draws.h"
#include "effects/aging/aging_pass_plans.h"
#include "effects/aging/aging_settings.h"

namespace zk {
namespace {

using aging::walkPit;
using aging::walkSpeck;

// Fewer walks than this are painted on the calling thread straight away (so are
// all on fewer than kParallelWalkThreads threads).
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

const auto kNoPaint = [](int32_t, int32_t) {};

// True when every position reachable in `steps` moves of at most `reach` pixels
// each from (x, y) lies inside the region.
bool staysInside(AgingRegion region, int64_t x, int64_t y, int64_t steps, int64_t reach) {
    const int64_t r = steps * reach;
    return x - r >= 0 && x + r < region.width && y - r >= 0 && y + r < region.height;
}

template <typename Paint>
void walkOne(AgingRegion region, const aging::NoiseWalks& walks, AgingGenerator& g, Paint&& paint) {
    if (walks.kind == aging::NoiseWalks::Kind::Pit)
        walkPit(region, g, paint);
    else
        walkSpeck(region, walks.directions, walks.unit, g, paint);
}

// Where a walk starts and how far it may go, from its first draws.
struct WalkStart {
    int64_t x, y;
    int64_t steps, reach;  // at most `steps` moves of at most `reach` pixels
    uint64_t drawsLeft;    // the draws after these when the walk never stops early
};

WalkStart startOf(AgingRegion region, const aging::NoiseWalks& walks, AgingGenerator& g) {
    WalkStart s{};
    if (walks.kind == aging::NoiseWalks::Kind::Pit) {
        s.x = g.draw() % static_cast<uint32_t>(region.width - 1);
        s.y = g.draw() % static_cast<uint32_t>(region.height - 1);
        s.steps = g.draw() >> 28;
        s.reach = 1;
        s.drawsLeft = 2 * static_cast<uint64_t>(s.steps);  // an x and a y draw per step
    } else {
        s.x = g.draw() % static_cast<uint32_t>(region.width);
        s.y = g.draw() % static_cast<uint32_t>(region.height);
        g.draw();  // direction
        s.steps = g.draw() % walks.unit + 5;
        s.reach = walks.reach;
        s.drawsLeft = static_cast<uint64_t>(s.steps);  // one turn after each pixel
    }
    return s;
}

// Advances `g` over one walk's draws without painting.
void planOne(AgingRegion region, const aging::NoiseWalks& walks, AgingGenerator& g) {
    const AgingGenerator start = g;
    const WalkStart s = startOf(region, walks, g);
    if (staysInside(region, s.x, s.y, s.steps, s.reach)) {
        g.state = skip(g.state, s.drawsLeft);
        return;
    }
    g = start;
    walkOne(region, walks, g, kNoPaint);
}

// Every unplanned walk on this thread, in order, with plain stores and the
// generator in a local the stores cannot reach; each start kept in `starts`
// when given.
void paintInOrder(AgingRegion region, const aging::NoiseWalks& walks, AgingGenerator& g,
                  uint32_t* starts) {
    const uint32_t color = walks.color;
    const auto paint = [&](int32_t x, int32_t y) {
        uint8_t* p = region.pixel(x, y);
        p[0] = static_cast<uint8_t>(color >> 16);
        p[1] = static_cast<uint8_t>(color >> 8);
        p[2] = static_cast<uint8_t>(color);
    };
    AgingGenerator local = g;
    for (int64_t i = 0; i < walks.unplanned; ++i) {
        if (starts) starts[i] = local.state;
        if (walks.kind == aging::NoiseWalks::Kind::Pit)
            walkPit(region, local, paint);
        else
            walkSpeck(region, walks.directions, walks.unit, local, paint);
    }
    g = local;
}

// Paints into region rows [lo, hi) only, with plain stores: no other thread
// paints those rows.
auto rowsPainter(AgingRegion region, uint32_t c, int32_t lo, int32_t hi) {
    return [=](int32_t x, int32_t y) {
        if (y < lo || y >= hi) return;
        uint8_t* p = region.pixel(x, y);
        p[0] = static_cast<uint8_t>(c >> 16);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c);
    };
}

bool reachesRows(const WalkStart& s, int32_t lo, int32_t hi) {
    const int64_t r = s.steps * s.reach;
    return s.y + r >= lo && s.y - r < hi;
}

// The walks from `g` painting only rows [lo, hi), jumping over those that cannot
// reach them where they surely stay inside; each start kept in `starts` when given.
void paintSomeInRows(AgingRegion region, const aging::NoiseWalks& walks, AgingGenerator& g,
                     int32_t lo, int32_t hi, uint32_t* starts) {
    const auto paint = rowsPainter(region, walks.color, lo, hi);
    AgingGenerator local = g;  // in a register: the stores cannot reach it
    for (int64_t i = 0; i < walks.unplanned; ++i) {
        if (starts) starts[i] = local.state;
        const AgingGenerator start = local;
        const WalkStart s = startOf(region, walks, local);
        if (reachesRows(s, lo, hi)) {
            local = start;
            walkOne(region, walks, local, paint);
        } else if (staysInside(region, s.x, s.y, s.steps, s.reach)) {
            local.state = skip(local.state, s.drawsLeft);
        } else {
            local = start;
            walkOne(region, walks, local, kNoPaint);
        }
    }
    g = local;
}

}  // namespace

namespace aging {

NoiseWalks beginDust(AgingRegion /*region*/, NoiseParams p, AgingState& state) {
    AgingGenerator& g = state.generator;
    NoiseWalks walks;
    walks.kind = NoiseWalks::Kind::Speck;
    walks.color = passColor(p, static_cast<uint32_t>(kDefaultDustColor), g);
    const int64_t unitCount = 4 * int64_t{state.densityUnit};
    if (p.random) {
        // Random mode: bursts with random counts, always in the built-in colour.
        if (state.dustBurst == 0) {
            startDustBurst(state);
            return walks;
        }
        walks.unplanned = (g.draw() >> 27) + unitCount;
        walks.color = kRandomModeDustColor;
        state.dustBurst -= 1;
    } else {
        if (!p.always && state.dustBurst == 0) {
            startDustBurst(state);
            return walks;
        }
        walks.unplanned = p.randomDensity ? (g.draw() >> 27) + unitCount : int64_t{p.density} * 10;
        if (!p.always) state.dustBurst -= 1;
    }
    // The plain pass lowers the burst counter after its specks: no speck reads it.
    walks.directions = state.directions;
    walks.unit = static_cast<uint32_t>(state.densityUnit);
    for (const DirectionStep& s : walks.directions)
        walks.reach = std::max({walks.reach, std::abs(int64_t{s.dx}), std::abs(int64_t{s.dy})});
    return walks;
}

NoiseWalks beginPits(AgingRegion region, NoiseParams p, AgingState& state) {
    NoiseWalks walks;
    walks.kind = NoiseWalks::Kind::Pit;
    // A region one pixel wide or one row high gets no pits and no draw.
    if (region.width < 2 || region.height < 2) return walks;
    AgingGenerator& g = state.generator;
    walks.color = passColor(p, static_cast<uint32_t>(kDefaultPitsColor), g);
    const uint32_t u2 = 2 * static_cast<uint32_t>(state.densityUnit);
    int64_t n = 0;
    if (p.random) {
        // Random mode: random counts, raised during a burst, in the built-in colour.
        if (state.pitsBurst != 0) {
            n = pitsBurstCount(u2, state);
        } else {
            n = g.draw() % u2;
            pitsBurstTest(state);
        }
        walks.color = kRandomModePitsColor;
    } else if (p.always) {
        n = p.randomDensity ? int64_t{g.draw() % u2 + u2} : int64_t{p.density} * 10;
    } else if (state.pitsBurst != 0) {
        n = pitsBurstCount(u2, state);
    } else {
        n = p.randomDensity ? int64_t{g.draw() % u2} : int64_t{p.density} * 10;
        pitsBurstTest(state);
    }
    walks.unplanned = n;
    return walks;
}

void planWalks(AgingRegion region, NoiseWalks& walks, AgingGenerator& g) {
    const auto count = static_cast<int32_t>(std::clamp<int64_t>(walks.unplanned, 0, kWalkBatch));
    for (int32_t i = 0; i < count; ++i) {
        walks.starts[i] = g.state;
        planOne(region, walks, g);
    }
    walks.planned = count;
    walks.unplanned -= count;
}

void paintWalks(AgingRegion region, NoiseWalks& walks, AgingGenerator& g, SliceExecutor& slices) {
    const uint32_t color = walks.color;
    if (walks.planned == 0 && (walks.unplanned < kParallelMinimum ||
                               slices.threadCount() < aging::kParallelWalkThreads)) {
        paintInOrder(region, walks, g, nullptr);
        walks.unplanned = 0;
        return;
    }
    const auto paint = [&](int32_t x, int32_t y) { paintShared(region.pixel(x, y), color); };
    while (walks.planned > 0 || walks.unplanned > 0) {
        if (walks.planned == 0) planWalks(region, walks, g);
        slices.run(walks.planned, [&](int32_t begin, int32_t end) {
            for (int32_t i = begin; i < end; ++i) {
                AgingGenerator local{walks.starts[i]};
                walkOne(region, walks, local, paint);
            }
        });
        walks.planned = 0;
    }
}

void paintWalksInRows(AgingRegion region, const NoiseWalks& walks, AgingGenerator& g, int32_t lo,
                      int32_t hi, NoiseWalks* plan) {
    const bool record = plan != nullptr && walks.unplanned <= kWalkBatch;
    if (lo <= 0 && hi >= region.height) {  // every walk paints: no start to look at first
        paintInOrder(region, walks, g, record ? plan->starts.data() : nullptr);
    } else {
        paintSomeInRows(region, walks, g, lo, hi, record ? plan->starts.data() : nullptr);
    }
    if (record) {
        plan->planned = static_cast<int32_t>(walks.unplanned);
        plan->unplanned = 0;
    }
}

void paintPlannedWalksInRows(AgingRegion region, const NoiseWalks& walks, int32_t lo, int32_t hi) {
    const auto paint = rowsPainter(region, walks.color, lo, hi);
    for (int32_t i = 0; i < walks.planned; ++i) {
        AgingGenerator g{walks.starts[static_cast<size_t>(i)]};
        if (!reachesRows(startOf(region, walks, g), lo, hi)) continue;
        g.state = walks.starts[static_cast<size_t>(i)];
        walkOne(region, walks, g, paint);
    }
}

}  // namespace aging

namespace {

void pitsSliced(AgingRegion region, NoiseParams p, AgingState& state, SliceExecutor& slices) {
    aging::NoiseWalks walks = aging::beginPits(region, p, state);
    aging::paintWalks(region, walks, state.generator, slices);
}

void dustSliced(AgingRegion region, NoiseParams p, AgingState& state, SliceExecutor& slices) {
    aging::NoiseWalks walks = aging::beginDust(region, p, state);
    aging::paintWalks(region, walks, state.generator, slices);
}

}  // namespace

NoiseKernel agingPitsSliced() {
    return &pitsSliced;
}

NoiseKernel agingDustSliced() {
    return &dustSliced;
}

}  // namespace zk
