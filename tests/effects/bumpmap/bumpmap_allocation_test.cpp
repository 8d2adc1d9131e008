// After the first frame of a stream, frames allocate nothing: the frame thread's
// operator new calls are counted while later frames run, on one thread and over
// slices.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "effects/bumpmap/bumpmap_effect.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/kernel_variants.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

using test::TestFrame;

// Slices on the calling thread, as a pool of many threads would split them; a
// real pool's own bookkeeping is not the effect's.
class ManySlices final : public SliceExecutor {
  public:
    int threadCount() const override { return 8; }
    void run(int32_t count, SliceBody body) override {
        for (int32_t i = 0; i < count; ++i) body(i, i + 1);
    }
};

TEST(BumpMapAllocation, FramesAfterTheFirstAllocateNothing) {
    constexpr int32_t W = 97, H = 61;
    std::vector<uint8_t> map(20 * 15 * 3, 90);
    ManySlices many;
    TestFrame in(W, H), out(W, H);
    in.fillRandom(5);
    for (const KernelVariant<BumpMapKernels>& set : test::runnableVariants(bumpMapKernelVariants()))
        for (SliceExecutor* executor :
             {static_cast<SliceExecutor*>(nullptr), static_cast<SliceExecutor*>(&many)})
            for (const bool area : {false, true})
                for (const bool useMap : {false, true}) {
                    BumpMapEffect fx(set.table);
                    fx.setSliceExecutor(executor);
                    fx.connectInput(W, H);
                    fx.put(kBumpEffectAreaEnabled, area);
                    fx.put(kBumpRight, 80);
                    fx.put(kBumpBottom, 50);
                    fx.put(kBumpUseBuffer, useMap);
                    ASSERT_EQ(fx.SetMapBuffer(map.data(), 20, 15), kMapOk);
                    fx.startStreaming();
                    fx.transform24(in.view(), out.view());
                    const long before = test::allocationCount();
                    for (int frame = 0; frame < 3; ++frame) {
                        fx.put(kBumpLightAngle, 40 * frame);  // new lighting terms
                        fx.transform24(in.view(), out.view());
                    }
                    EXPECT_EQ(test::allocationCount() - before, 0)
                        << set.info.name << " area " << area << " map " << useMap << " slices "
                        << (executor != nullptr);
                }
}

// The bytes the effect reports: both copies of a map (the staged one and the
// streaming side's) and rows of heights, far below 16 bytes a pixel.
TEST(BumpMapAllocation, HeldBytesCountTheMapsAndTheRows) {
    constexpr int32_t W = 640, H = 480;
    std::vector<uint8_t> map(100 * 50 * 3, 7);
    ManySlices many;
    TestFrame in(W, H), out(W, H);
    in.fillRandom(6);
    BumpMapEffect fx;
    fx.setSliceExecutor(&many);
    fx.connectInput(W, H);
    EXPECT_EQ(fx.heldBytes(), 0u);
    ASSERT_EQ(fx.SetMapBuffer(map.data(), 100, 50), kMapOk);
    EXPECT_EQ(fx.heldBytes(), map.size());
    fx.put(kBumpUseBuffer, 1);
    fx.startStreaming();
    fx.transform24(in.view(), out.view());
    const size_t rows = fx.heldBytes() - 2 * map.size();
    EXPECT_GE(rows, 3u * W);
    EXPECT_LE(rows, 16u * W * H);
}

}  // namespace
}  // namespace zk
