#pragma once
// The dust and pits passes: their counts, bursts, colours and walks, with every
// generator draw in order. Where a pixel is painted is handed to `paint(x, y,
// colour)`: the plain kernels paint it at once, faster ones may collect the
// pixels first. All pixels of one pass get the same colour.

#include <cstdint>

#include "effects/aging/aging_kernels.h"
#include "effects/aging/aging_settings.h"

namespace zk::aging {

inline constexpr uint32_t kRandomModeDustColor = 0x101010;
inline constexpr uint32_t kRandomModePitsColor = 0xC0C0C0;

// The colour of a pass for the whole frame, fixed before any other draw of the pass.
inline uint32_t passColor(const NoiseParams& p, uint32_t builtIn, AgingGenerator& g) {
    switch (p.colorType) {
        case kNoiseRandom:
            return g.draw() & 0xFFFFFF;
        case kNoiseCustom:
            return static_cast<uint32_t>(p.color);
        default:
            return builtIn;  // kNoiseOriginal
    }
}

// A colour value is laid out as a COLORREF: red in the low byte, blue in byte 2.
inline void paintColor(uint8_t* p, uint32_t c) {
    p[0] = static_cast<uint8_t>(c >> 16);
    p[1] = static_cast<uint8_t>(c >> 8);
    p[2] = static_cast<uint8_t>(c);
}

// A speck walks from a random pixel in a direction that turns by at most one
// compass step after every pixel, until it has painted len pixels or leaves.
// The walk draws from a local copy of the generator, which `paint` cannot reach,
// so that the state stays in a register.
template <typename Paint>
void paintSpeck(AgingRegion region, uint32_t color, AgingState& state, Paint& paint) {
    AgingGenerator g = state.generator;
    const DirectionSteps directions = state.directions;
    const uint32_t w = static_cast<uint32_t>(region.width);
    const uint32_t h = static_cast<uint32_t>(region.height);
    int32_t x = static_cast<int32_t>(g.draw() % w);
    int32_t y = static_cast<int32_t>(g.draw() % h);
    uint32_t d = g.draw() >> 29;
    const uint32_t len = g.draw() % static_cast<uint32_t>(state.densityUnit) + 5;
    for (uint32_t k = 0; k < len; ++k) {
        paint(x, y, color);
        y += directions[d].dy;
        x += directions[d].dx;
        if (x < 0 || x >= region.width || y < 0 || y >= region.height) break;
        d = (d + g.draw() % 3 - 1) & 7;
    }
    state.generator = g;
}

// A pit is a short random walk over neighbouring pixels; each step is tested
// before it paints, so the starting pixel is painted only if the walk returns.
// Like a speck, it draws from a local copy of the generator.
template <typename Paint>
void paintPit(AgingRegion region, uint32_t color, AgingGenerator& generator, Paint& paint) {
    AgingGenerator g = generator;
    int32_t x = static_cast<int32_t>(g.draw() % static_cast<uint32_t>(region.width - 1));
    int32_t y = static_cast<int32_t>(g.draw() % static_cast<uint32_t>(region.height - 1));
    const uint32_t len = g.draw() >> 28;
    for (uint32_t k = 0; k < len; ++k) {
        x += static_cast<int32_t>(g.draw() % 3) - 1;
        y += static_cast<int32_t>(g.draw() % 3) - 1;
        if (x < 0 || x >= region.width || y < 0 || y >= region.height) break;
        paint(x, y, color);
    }
    generator = g;
}

// One time in sixteen a frame without dust starts a burst of 0 to 7 frames.
inline void startDustBurst(AgingState& state) {
    if ((state.generator.draw() >> 28) == 0)
        state.dustBurst = static_cast<int32_t>(state.generator.draw() >> 29);
}

template <typename Paint>
void dustPass(AgingRegion region, NoiseParams p, AgingState& state, Paint&& paint) {
    AgingGenerator& g = state.generator;
    const uint32_t color = passColor(p, static_cast<uint32_t>(kDefaultDustColor), g);
    const int64_t unitCount = 4 * int64_t{state.densityUnit};
    if (p.random) {
        // Random mode: bursts with random counts, always in the built-in colour.
        if (state.dustBurst == 0) {
            startDustBurst(state);
            return;
        }
        const int64_t n = (g.draw() >> 27) + unitCount;
        for (int64_t i = 0; i < n; ++i) paintSpeck(region, kRandomModeDustColor, state, paint);
        state.dustBurst -= 1;
        return;
    }
    if (!p.always && state.dustBurst == 0) {
        startDustBurst(state);
        return;
    }
    const int64_t n = p.randomDensity ? (g.draw() >> 27) + unitCount : int64_t{p.density} * 10;
    for (int64_t i = 0; i < n; ++i) paintSpeck(region, color, state, paint);
    if (!p.always) state.dustBurst -= 1;
}

// One time in thirty-two a frame starts a pits burst of 20 to 35 frames.
inline void pitsBurstTest(AgingState& state) {
    if ((state.generator.draw() >> 27) == 0)
        state.pitsBurst = static_cast<int32_t>(state.generator.draw() >> 28) + 20;
}

// Count of pits during a burst, which also shortens the burst by one frame.
inline int64_t pitsBurstCount(uint32_t u2, AgingState& state) {
    const int64_t n = state.generator.draw() % u2 + u2;
    state.pitsBurst -= 1;
    return n;
}

template <typename Paint>
void pitsPass(AgingRegion region, NoiseParams p, AgingState& state, Paint&& paint) {
    // Pits start at a remainder of w - 1 and h - 1: a region one pixel wide or
    // one row high gets none, and the pass makes no draw.
    if (region.width < 2 || region.height < 2) return;
    AgingGenerator& g = state.generator;
    uint32_t color = passColor(p, static_cast<uint32_t>(kDefaultPitsColor), g);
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
        color = kRandomModePitsColor;
    } else if (p.always) {
        // Every frame the same way; bursts neither start nor run down.
        n = p.randomDensity ? int64_t{g.draw() % u2 + u2} : int64_t{p.density} * 10;
    } else {
        if (state.pitsBurst != 0) {
            n = pitsBurstCount(u2, state);
        } else {
            n = p.randomDensity ? int64_t{g.draw() % u2} : int64_t{p.density} * 10;
            pitsBurstTest(state);
        }
    }
    for (int64_t i = 0; i < n; ++i) paintPit(region, color, g, paint);
}

}  // namespace zk::aging
