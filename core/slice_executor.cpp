#include "core/slice_executor.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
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
                [&](const tbb::blocked_range<int32_t>& r) { body(r.begin(), r.end()); }, affinity_);
        });
    }

  private:
    int threads_;
    tbb::task_arena arena_;
    tbb::affinity_partitioner affinity_;  // one run at a time: one executor per stream
};

// A pool of std::threads kept for the executor's life: slice i of a run goes to
// worker i, slice 0 to the calling thread. Used by the thread-sanitizer build,
// which cannot see oneTBB's own synchronisation.
class StdThreadPool final : public SliceExecutor {
  public:
    explicit StdThreadPool(int threads) : threads_(threads) {
        for (int i = 1; i < threads_; ++i) workers_.emplace_back([this, i] { work(i); });
    }
    ~StdThreadPool() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_) t.join();
    }
    int threadCount() const override { return threads_; }
    void run(int32_t count, SliceBody body) override {
        if (count <= 0) return;
        const int32_t parts = std::min<int32_t>(threads_, count);
        if (parts == 1) return body(0, count);
        {
            std::lock_guard lock(mutex_);
            body_ = &body;
            count_ = count;
            parts_ = parts;
            pending_ = parts - 1;
            ++generation_;
        }
        wake_.notify_all();
        body(0, count / parts);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return pending_ == 0; });
        body_ = nullptr;
    }

  private:
    void work(int index) {
        uint64_t seen = 0;
        for (;;) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            if (index >= parts_) continue;
            const SliceBody body = *body_;
            const int32_t begin = count_ * index / parts_;
            const int32_t end = count_ * (index + 1) / parts_;
            lock.unlock();
            body(begin, end);
            lock.lock();
            if (--pending_ == 0) done_.notify_one();
        }
    }

    int threads_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const SliceBody* body_ = nullptr;
    int32_t count_ = 0, parts_ = 0, pending_ = 0;
    uint64_t generation_ = 0;
    bool stopping_ = false;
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
    return std::make_unique<StdThreadPool>(threads);
#else
    // oneTBB runs no more workers than the machine (or the process's CPU mask)
    // has, and warns when asked for more.
    return std::make_unique<TbbExecutor>(std::min(threads, hardwareThreads()));
#endif
}

}  // namespace zk
