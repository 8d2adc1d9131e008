// After the first frame of a stream the frame routine allocates nothing: grids, map
// and table are prepared at stream start and slice runs keep their work in place.
#include <gtest/gtest.h>

#include "effects/rain/rain_effect.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/test_frames.h"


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
        rain.startStreaming();
        test::TestFrame in(64, 48), out(64, 48);
        in.fillRandom(3);
        rain.transform24(in.view(), out.view());
        const long before = test::allocationCount();
        for (int f = 0; f < 20; ++f) rain.transform24(in.view(), out.view());
        EXPECT_EQ(test::allocationCount() - before, 0) << (area ? "area" : "whole");
    }
}

}  // namespace
}  // namespace zk
