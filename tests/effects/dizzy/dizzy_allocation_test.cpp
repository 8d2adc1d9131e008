// After the first frame of a stream the frame routine allocates nothing: the result
// images are prepared at stream start and slice runs keep their work in place.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "effects/dizzy/dizzy_effect.h"
#include "tests/support/test_frames.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The replacement new takes its memory from malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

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
        const long before = allocations.load();
        for (int f = 0; f < 20; ++f) dizzy.transform24(in.view(), out.view());
        EXPECT_EQ(allocations.load() - before, 0) << (area ? "area" : "whole");
    }
}

}  // namespace
}  // namespace zk
