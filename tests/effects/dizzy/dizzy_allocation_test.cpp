// After the first frame of a stream the frame routine allocates nothing: the result
// images are prepared at stream start and slice runs keep their work in place.
#include <gtest/gtest.h>

#include "effects/dizzy/dizzy_effect.h"
#include "tests/support/allocation_check.h"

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
        EXPECT_EQ(test::allocationsAfterFirstFrame(dizzy, 64, 48), 0) << (area ? "area" : "whole");
    }
}

}  // namespace
}  // namespace zk
