#include "core/slice_executor.h"

#include <oneapi/tbb/info.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/wait_word.h"

namespace zk {
namespace {

class SerialExecutor final : public SliceExecutor {
  public:
    int threadCount() const override { return 1; }
    void run(int32_t count, SliceBody body) override {
        if (count > 0) body(0, count);
    }
};

// How long a thread spins on a word before it sleeps on it: long enough to span
// the gap between the slice runs of one frame and between frames that follow each
// other closely, short enough that idle workers give their cores back at once.
constexpr std::chrono::microseconds kSpin{20};
// The caller spins longer: the frame waits for it, and a sleeping caller may be
// woken late on a busy machine.
constexpr std::chrono::microseconds kCallerSpin{200};
// Sleeping workers each wake this many more.
constexpr int kWakeFanOut = 2;

// Spins until `word` differs from `seen` or the spin time is over; then sleeps on
// it. Returns the value that differed. A thread woken from its sleep wakes
// `cascade` more sleepers, so that waking many threads costs the waker only one
// short call and the wake-ups spread in a tree.
uint32_t awaitChange(std::atomic<uint32_t>& word, uint32_t seen, std::atomic<uint32_t>& sleepers,
                     std::chrono::microseconds spin, int cascade) {
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0;; ++i) {
        const uint32_t now = word.load(std::memory_order_acquire);
        if (now != seen) return now;
        cpuRelax();
        if ((i & 63) == 63 && std::chrono::steady_clock::now() - start > spin) break;
    }
    for (;;) {
        sleepers.fetch_add(1, std::memory_order_seq_cst);
        uint32_t now = word.load(std::memory_order_seq_cst);
        const bool slept = now == seen;
        if (slept) {
            waitWhileEqual(word, seen);
            now = word.load(std::memory_order_acquire);
        }
        const uint32_t others = sleepers.fetch_sub(1, std::memory_order_seq_cst) - 1;
        if (now != seen) {
            if (slept && cascade > 0 && others != 0) wake(word, cascade);
            return now;
        }
    }
}

// A pool of threads kept for the executor's life. A run's items are cut into a few
// chunks per participant (the calling thread is participant 0); participant p
// owns the p-th share of the chunks and takes its own first, then what is left
// of the others'. So each row goes to the same thread run after run (its cache
// still holds what the last run left there) while a thread that is slowed down
// elsewhere, or not yet awake, is helped. The run ends when every chunk is done,
// without waiting for workers that came too late to take one. Workers wait for a
// run with a short spin and then a futex; the caller waits the same way.
class ThreadPool final : public SliceExecutor {
  public:
    explicit ThreadPool(int threads) : threads_(threads), cursors_(static_cast<size_t>(threads)) {
        for (int i = 1; i < threads_; ++i) workers_.emplace_back([this, i] { work(i); });
    }
    ~ThreadPool() override {
        stopping_.store(true, std::memory_order_relaxed);
        publish(0);
        for (std::thread& t : workers_) t.join();
    }
    int threadCount() const override { return threads_; }
    // What the run word can count.
    static constexpr int kMaxThreads = 511;

    void run(int32_t count, SliceBody body) override {
        if (count <= 0) return;
        const int32_t parts = std::min<int32_t>(threads_, count);
        // A run from inside a slice, or beside another run, stays on its thread.
        if (parts == 1 || insideRun || busy_.exchange(true, std::memory_order_acquire)) {
            body(0, count);
            return;
        }
        const int32_t chunks = std::min<int32_t>(count, parts * kChunksPerPart);
        const uint64_t sequence = (run_.load(std::memory_order_relaxed) >> kPartsBits) + 1;
        body_.store(&body, std::memory_order_relaxed);
        count_.store(count, std::memory_order_relaxed);
        chunks_.store(chunks, std::memory_order_relaxed);
        remaining_.store(static_cast<uint32_t>(chunks), std::memory_order_relaxed);
        for (int32_t p = 0; p < parts; ++p) {
            const auto first = static_cast<uint64_t>(int64_t{chunks} * p / parts);
            const auto end = static_cast<uint64_t>(int64_t{chunks} * (p + 1) / parts);
            cursors_[static_cast<size_t>(p)].state.store(
                (sequence & kSequenceMask) << 32 | first << 16 | end, std::memory_order_release);
        }
        publish(parts);
        insideRun = true;
        take(0, parts);
        insideRun = false;
        uint32_t left = remaining_.load(std::memory_order_acquire);
        while (left != 0) left = awaitChange(remaining_, left, callerSleeping_, kCallerSpin, 0);
        busy_.store(false, std::memory_order_release);
    }

  private:
    static constexpr int32_t kChunksPerPart = 16;
    // The run word: a sequence number and the run's participant count, read in one
    // load. Each cursor holds the sequence of its run, its next chunk and its end,
    // so that a worker that wakes late, after its run is over, takes nothing.
    static constexpr uint32_t kPartsBits = 9;  // up to kMaxThreads participants
    static_assert(kMaxThreads < (1 << kPartsBits));
    static constexpr uint64_t kSequenceMask = (uint64_t{1} << (32 - kPartsBits)) - 1;
    struct alignas(64) Cursor {
        std::atomic<uint64_t> state{0};  // sequence << 32 | next chunk << 16 | end chunk
    };

    void publish(int32_t parts) {
        const uint32_t sequence = (run_.load(std::memory_order_relaxed) >> kPartsBits) + 1;
        run_.store(sequence << kPartsBits | static_cast<uint32_t>(parts),
                   std::memory_order_seq_cst);
        if (workersSleeping_.load(std::memory_order_seq_cst) != 0) wake(run_, kWakeFanOut);
    }

    // Chunks of the own share, then of the others', of the run announced last.
    void take(int32_t self, int32_t parts) {
        const uint64_t sequence =
            (run_.load(std::memory_order_relaxed) >> kPartsBits) & kSequenceMask;
        uint32_t done = 0;
        for (int32_t k = 0; k < parts; ++k) {
            Cursor& c = cursors_[static_cast<size_t>((self + k) % parts)];
            uint64_t state = c.state.load(std::memory_order_acquire);
            for (;;) {
                const uint64_t next = (state >> 16) & 0xFFFF, end = state & 0xFFFF;
                if ((state >> 32) != sequence || next >= end) break;
                if (!c.state.compare_exchange_weak(state, state + (uint64_t{1} << 16),
                                                   std::memory_order_acquire))
                    continue;
                // The chunk is this run's and not done, so the run's job is in place.
                const int64_t count = count_.load(std::memory_order_relaxed);
                const int64_t chunks = chunks_.load(std::memory_order_relaxed);
                const auto chunk = static_cast<int64_t>(next);
                (*body_.load(std::memory_order_relaxed))(
                    static_cast<int32_t>(count * chunk / chunks),
                    static_cast<int32_t>(count * (chunk + 1) / chunks));
                ++done;
                state = c.state.load(std::memory_order_acquire);
            }
        }
        // One update of the shared count per participant, not one per chunk.
        if (done != 0 && remaining_.fetch_sub(done, std::memory_order_acq_rel) == done &&
            callerSleeping_.load(std::memory_order_seq_cst) != 0)
            wake(remaining_, 1);
    }

    void work(int32_t index) {
        uint32_t seen =
            0;  // the word before the first run, which may come before this thread starts
        for (;;) {
            seen = awaitChange(run_, seen, workersSleeping_, kSpin, kWakeFanOut);
            if (stopping_.load(std::memory_order_relaxed)) return;
            const int32_t parts = static_cast<int32_t>(seen & ((1u << kPartsBits) - 1));
            if (index >= parts) continue;
            insideRun = true;
            take(index, parts);
            insideRun = false;
        }
    }

    static thread_local bool insideRun;

    const int threads_;
    std::vector<std::thread> workers_;
    std::vector<Cursor> cursors_;
    std::atomic<const SliceBody*> body_{nullptr};
    std::atomic<int32_t> count_{0};
    std::atomic<int32_t> chunks_{0};
    std::atomic<uint32_t> run_{0};
    std::atomic<uint32_t> remaining_{0};
    std::atomic<uint32_t> workersSleeping_{0};
    std::atomic<uint32_t> callerSleeping_{0};
    std::atomic<bool> busy_{false};
    std::atomic<bool> stopping_{false};
};

thread_local bool ThreadPool::insideRun = false;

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
    // No more threads than the machine (or the process's CPU mask) runs at once:
    // a spinning thread would only take a core from another.
    return std::make_unique<ThreadPool>(
        std::min({threads, hardwareThreads(), ThreadPool::kMaxThreads}));
}

}  // namespace zk
