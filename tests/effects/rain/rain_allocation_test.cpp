// After the first frame of a stream the frame routine allocates nothing: grids, map
// and table are prepared at stream start and slice runs keep their work in place.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "effects/rain/rain_effect.h"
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
        const long before = allocations.load();
        for (int f = 0; f < 20; ++f) rain.transform24(in.view(), out.view());
        EXPECT_EQ(allocations.load() - before, 0) << (area ? "area" : "whole");
    }
}

}  // namespace
}  // namespace zk
