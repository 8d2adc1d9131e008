// After the first frames of a stream, no effect allocates memory per frame: its
// caches and state are prepared when the stream starts (or on the first frame)
// and kept.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "effects/catalog.h"
#include "tests/support/test_frames.h"

namespace {
// Only the thread that runs the frame counts: it runs the executor and slices of
// its own, while the pool's worker threads may make one-off allocations of the
// thread library's own when they first join.
thread_local bool counting = false;
std::atomic<long> allocations{0};
}  // namespace

// The replacement pair is malloc/free underneath; the compiler cannot see that
// the two belong together once they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (counting) allocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zk {
namespace {

long allocationsDuring(Effect& effect, test::TestFrame& in, test::TestFrame& out, int frames) {
    allocations = 0;
    counting = true;
    for (int i = 0; i < frames; ++i) effect.transform24(in.view(), out.view());
    counting = false;
    return allocations.load();
}

TEST(NoAllocation, PerFramePathAllocatesNothingAfterTheFirstFrames) {
#if defined(__SANITIZE_THREAD__)
    const int threadCounts[] = {1};  // the sanitizer build's pool starts threads per run
#else
    const int threadCounts[] = {1, 4};
#endif
    for (const EffectEntry& entry : effectCatalog()) {
        for (const int threads : threadCounts) {
            for (const bool area : {false, true}) {
                auto effect = entry.create();
                const auto pool = makeThreadPoolExecutor(threads);
                effect->setSliceExecutor(pool.get());
                const FilterDescriptor& d = entry.descriptor;
                test::TestFrame in(160, 120), out(160, 120);
                in.fillRandom(3);
                effect->connectInput(160, 120);
                if (area) {
                    effect->put(d.findProperty("EffectAreaEnabled"), 1);
                    effect->put(d.findProperty("Right"), 130);
                    effect->put(d.findProperty("Bottom"), 100);
                    effect->put(d.findProperty("Left"), 20);
                    effect->put(d.findProperty("Top"), 10);
                }
                effect->startStreaming();
                for (int i = 0; i < 2; ++i) effect->transform24(in.view(), out.view());
                EXPECT_EQ(allocationsDuring(*effect, in, out, 5), 0)
                    << d.cliName << " threads " << threads << " area " << area;
                effect->stopStreaming();
            }
        }
    }
}

}  // namespace
}  // namespace zk
