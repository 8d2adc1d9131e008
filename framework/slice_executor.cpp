#include "framework/slice_executor.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace zk {
namespace {

class SerialExecutor final : public SliceExecutor {
  public:
    int threadCount() const override { return 1; }
    void run(int32_t count, SliceBody body) override {
        if (count > 0) body(0, count);
    }
};

// oneTBB arena limited to the requested number of threads.
class TbbExecutor final : public SliceExecutor {
  public:
    explicit TbbExecutor(int threads) : threads_(threads), arena_(threads) {}
    int threadCount() const override { return threads_; }
    void run(int32_t count, SliceBody body) override {
        if (count <= 0) return;
        if (threads_ == 1 || count == 1) {
            body(0, count);
            return;
        }
        // The affinity partitioner replays where each range ran last time, so rows
        // one step wrote are mostly read again from the same core's cache, while
        // idle threads still steal work when a core is busy elsewhere.
        arena_.execute([&] {
            tbb::parallel_for(
                tbb::blocked_range<int32_t>(0, count),
                [&](const tbb::blocked_range<int32_t>& r) { body(r.begin(), r.end()); },
                affinity_);
        });
    }

  private:
    int threads_;
    tbb::task_arena arena_;
    tbb::affinity_partitioner affinity_;  // one run at a time: one executor per stream
};

// Threads started for each run, joined before it returns. Used by the
// thread-sanitizer build, which cannot see oneTBB's own synchronisation.
class SpawningExecutor final : public SliceExecutor {
  public:
    explicit SpawningExecutor(int threads) : threads_(threads) {}
    int threadCount() const override { return threads_; }
    void run(int32_t count, SliceBody body) override {
        if (count <= 0) return;
        const int32_t parts = std::min<int32_t>(threads_, count);
        std::vector<std::thread> workers;
        for (int32_t p = 1; p < parts; ++p)
            workers.emplace_back([&, p] { body(count * p / parts, count * (p + 1) / parts); });
        body(0, count / parts);
        for (std::thread& t : workers) t.join();
    }

  private:
    int threads_;
};

}  // namespace

SliceExecutor& serialExecutor() {
    static SerialExecutor executor;
    return executor;
}

int hardwareThreads() {
    return std::max(1, tbb::info::default_concurrency());
}

std::unique_ptr<SliceExecutor> makeThreadPoolExecutor(int threads) {
    if (threads <= 0) threads = hardwareThreads();
#if defined(ZK_SLICES_WITH_STD_THREADS)
    return std::make_unique<SpawningExecutor>(threads);
#else
    // oneTBB runs no more workers than the machine (or the process's CPU mask)
    // has, and warns when asked for more.
    return std::make_unique<TbbExecutor>(std::min(threads, hardwareThreads()));
#endif
}

}  // namespace zk
