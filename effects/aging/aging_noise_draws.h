#pragma once
// The draws the dust and pits passes make before and between their walks (the
// pass colour and the bursts), shared by the plain passes and the sliced ones so
// that both make the same draws in the same order.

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

}  // namespace zk::aging
