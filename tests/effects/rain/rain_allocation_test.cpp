// After the first frame of a stream the frame routine allocates nothing: grids, map
// and table are prepared at stream start and slice runs keep their work in place.
#include <gtest/gtest.h>

#include "effects/rain/rain_effect.h"
#include "tests/support/allocation_check.h"

namespace zk {
namespace {

TEST(RainAllocation, FramesAfterTheFirstAllocateNothing) {
    for (const bool area : {false, true}) {
        RainEffect rain;
        rain.connectInput(64, 48);
        rain.put(kRainRandomRain, 0);
        rain.put(kRainWaveSpeed, 10);
        rain.put(kRainRight, 60);
        rain.put(kRainBottom, 40);
        rain.put(kRainEffectAreaEnabled, area);
        EXPECT_EQ(test::allocationsAfterFirstFrame(rain, 64, 48), 0) << (area ? "area" : "whole");
    }
}

}  // namespace
}  // namespace zk
