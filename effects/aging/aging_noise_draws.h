#pragma once
// The draws the dust and pits passes make: the pass colour, the bursts and the
// walks of specks and pits, shared by the plain passes and the sliced ones so that
// both make the same draws in the same order and paint the same pixels.

#include <cstdint>

#include "effects/aging/aging_kernels.h"
#include "effects/aging/aging_settings.h"

namespace zk::aging {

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

// One time in sixteen a frame without dust starts a burst of 0 to 7 frames.
inline void startDustBurst(AgingState& state) {
    if ((state.generator.draw() >> 28) == 0)
        state.dustBurst = static_cast<int32_t>(state.generator.draw() >> 29);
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

// The walks, painting through `paint(x, y)`; they draw from `g` and read no pixel.

// A speck: start, direction and length drawn, then a walk that turns by at most one
// compass step after every pixel and stops when it leaves the region.
template <typename Paint>
void walkSpeck(AgingRegion region, const DirectionSteps& steps, uint32_t unit, AgingGenerator& g,
               Paint&& paint) {
    // A local copy: the pixel writes cannot reach it, so it stays in registers.
    const DirectionSteps directions = steps;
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

}  // namespace zk::aging
