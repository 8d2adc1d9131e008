// The thread pool runs every item of a run exactly once and returns only when all
// have run: back to back, after the workers have gone to sleep, as a loop's share
// of workers changes, with a run started from inside a slice, and with runs from
// two threads at once.
#include "core/slice_executor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace zk {
namespace {

// Runs `count` items and checks that each ran once, inside the call.
void expectEachItemOnce(SliceExecutor& slices, int32_t count) {
    std::vector<std::atomic<int>> hits(static_cast<size_t>(count));
    slices.run(count, [&](int32_t begin, int32_t end) {
        ASSERT_LE(0, begin);
        ASSERT_LT(begin, end);
        ASSERT_LE(end, count);
        for (int32_t i = begin; i < end; ++i) hits[static_cast<size_t>(i)].fetch_add(1);
    });
    for (int32_t i = 0; i < count; ++i) ASSERT_EQ(hits[static_cast<size_t>(i)].load(), 1) << i;
}

TEST(ThreadPool, RunsEveryItemOnceBackToBackAndAfterIdleGaps) {
    std::mt19937 rng(5);
    for (const int threads : {2, 3, 8, 0}) {
        const auto pool = makeThreadPoolExecutor(threads);
        for (int run = 0; run < 300; ++run) {
            expectEachItemOnce(*pool, std::uniform_int_distribution<int32_t>(1, 700)(rng));
            // Now and then long enough for the workers to stop spinning and sleep.
            if (run % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

// One loop whose items cost nothing in some runs and microseconds in others: the
// pool gives its runs as many participants as their learned cost asks for, from
// the calling thread alone to every worker, waking sleeping ones as it grows.
TEST(ThreadPool, RunsEveryItemOnceAsALoopsParticipantsChange) {
    std::mt19937 rng(9);
    for (const int threads : {2, 8, 0}) {
        const auto pool = makeThreadPoolExecutor(threads);
        for (int run = 0; run < 120; ++run) {
            const int32_t count = std::uniform_int_distribution<int32_t>(1, 400)(rng);
            const auto itemCost = std::chrono::microseconds(run % 20 < 10 ? 0 : 5);
            std::vector<std::atomic<int>> hits(static_cast<size_t>(count));
            pool->run(count, [&](int32_t begin, int32_t end) {
                for (int32_t i = begin; i < end; ++i) {
                    const auto until = std::chrono::steady_clock::now() + itemCost;
                    while (std::chrono::steady_clock::now() < until) {
                    }
                    hits[static_cast<size_t>(i)].fetch_add(1);
                }
            });
            for (int32_t i = 0; i < count; ++i)
                ASSERT_EQ(hits[static_cast<size_t>(i)].load(), 1) << "run " << run << " item " << i;
            if (run % 30 == 29) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

TEST(ThreadPool, RunFromInsideASliceStaysOnItsThread) {
    const auto pool = makeThreadPoolExecutor(4);
    std::atomic<int> inner{0};
    pool->run(16, [&](int32_t begin, int32_t end) {
        for (int32_t i = begin; i < end; ++i) {
            const std::thread::id self = std::this_thread::get_id();
            pool->run(5, [&](int32_t b, int32_t e) {
                EXPECT_EQ(std::this_thread::get_id(), self);
                inner.fetch_add(e - b);
            });
        }
    });
    EXPECT_EQ(inner.load(), 16 * 5);
}

TEST(ThreadPool, RunsFromTwoThreadsAtOnceBothComplete) {
    const auto pool = makeThreadPoolExecutor(4);
    std::thread other([&] {
        for (int i = 0; i < 200; ++i) expectEachItemOnce(*pool, 97);
    });
    for (int i = 0; i < 200; ++i) expectEachItemOnce(*pool, 131);
    other.join();
}

TEST(SharedThreadPool, OnePoolPerSizeWhileHeldThenANewOne) {
    const auto a = sharedThreadPool(3);
    const auto b = sharedThreadPool(3);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->threadCount(), std::min(3, hardwareThreads()));
    EXPECT_EQ(sharedThreadPool(0)->threadCount(), hardwareThreads());
    // Its users run side by side without waiting on each other.
    std::thread other([&] {
        for (int i = 0; i < 100; ++i) expectEachItemOnce(*b, 53);
    });
    for (int i = 0; i < 100; ++i) expectEachItemOnce(*a, 61);
    other.join();
    EXPECT_EQ(a.use_count(), 2);  // the registry holds none itself
}

}  // namespace
}  // namespace zk
