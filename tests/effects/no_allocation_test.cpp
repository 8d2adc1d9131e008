// After the first frames of a stream, no effect allocates memory per frame: its
// caches and state are prepared when the stream starts (or on the first frame)
// and kept.
#include <gtest/gtest.h>

#include "module/class_table.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

// Subtracts two readings of the allocation counter, so whatever was allocated earlier drops out.
// The view() calls fall inside the measured span too and must not allocate either.
long allocationsDuring(Effect& effect, test::TestFrame& in, test::TestFrame& out, int frames) {
    const long before = test::allocationCount();
    for (int i = 0; i < frames; ++i) effect.transform24(in.view(), out.view());
    return test::allocationCount() - before;
}

// Runs each effect in the filter table four times: 1 and 4 threads, each with the area off and on.
TEST(NoAllocation, PerFramePathAllocatesNothingAfterTheFirstFrames) {
    const int threadCounts[] = {1, 4};
    for (const FilterClass& entry : filterTable()) {
        for (const int threads : threadCounts) {
            for (const bool area : {false, true}) {
                // A fresh effect per combination, so no cache warmed by an earlier one can hide an
                // allocation.
                auto effect = entry.create();
                const auto pool = makeThreadPoolExecutor(threads);
                // The effect gets a raw pointer, so the pool must outlive the transform24 calls.
                effect->setSliceExecutor(pool.get());
                const FilterDescriptor& d = entry.descriptor;
                test::TestFrame in(160, 120), out(160, 120);
                in.fillRandom(3);
                effect->connectInput(160, 120);
                if (area) {
                    // The edges lie strictly inside the 160x120 frame, leaving pixels outside the
                    // area on every side.
                    effect->put(d.findProperty("EffectAreaEnabled"), 1);
                    effect->put(d.findProperty("Right"), 130);
                    effect->put(d.findProperty("Bottom"), 100);
                    effect->put(d.findProperty("Left"), 20);
                    effect->put(d.findProperty("Top"), 10);
                }
                effect->startStreaming();
                // These two frames go uncounted; a buffer first allocated on the third would fail
                // the test.
                for (int i = 0; i < 2; ++i) effect->transform24(in.view(), out.view());
                // EXPECT, not ASSERT: after a failure the stream is still stopped and the
                // remaining combinations still run.
                EXPECT_EQ(allocationsDuring(*effect, in, out, 5), 0)
                    << d.hostName << " threads " << threads << " area " << area;
                effect->stopStreaming();
            }
        }
    }
}

}  // namespace
}  // namespace zk
