// After the first frame of a stream the frame routine allocates nothing: the result
// images are prepared at stream start and slice runs keep their work in place.
#include <gtest/gtest.h>

#include "effects/dizzy/dizzy_effect.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/test_frames.h"


namespace zk {
namespace {

TEST(DizzyAllocation, FramesAfterTheFirstAllocateNothing) {
    for (const bool area : {false, true}) {
        DizzyEffect dizzy;
        dizzy.connectInput(64, 48);
        dizzy.put(kDizzyRight, 60);
        dizzy.put(kDizzyBottom, 40);
        dizzy.put(kDizzyLeft, 3);
        dizzy.put(kDizzyEffectAreaEnabled, area);
        dizzy.startStreaming();
        test::TestFrame in(64, 48), out(64, 48);
        in.fillRandom(3);
        dizzy.transform24(in.view(), out.view());
        const long before = test::allocationCount();
        for (int f = 0; f < 20; ++f) dizzy.transform24(in.view(), out.view());
        EXPECT_EQ(test::allocationCount() - before, 0) << (area ? "area" : "whole");
    }
}

}  // namespace
}  // namespace zk
