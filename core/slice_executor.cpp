#include "core/slice_executor.h"

#include <oneapi/tbb/info.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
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
constexpr std::chrono::microseconds kSpin{5};
// The caller spins longer: the frame waits for it, and a sleeping caller may be
// woken late on a busy machine.
constexpr std::chrono::microseconds kCallerSpin{200};
// Each participant of a run wakes this many more (participants p wakes
// 2p + 1 and 2p + 2), so that waking many costs the caller only two calls and the
// wake-ups spread in a tree.
constexpr int kWakeFanOut = 2;
// The least work, in nanoseconds, a run gives each participant it must wake.
// Waking a sleeping worker costs some 15 to 20 us of CPU time between the two
// threads (the futex calls, the switch, the spin after the run, cold caches):
// with shares of 100 us that is at most a fifth more CPU time than one thread
// spends, and on a render waiting on decoding and encoding every woken
// participant only burns CPU time (shares of 25 us cost Rain at 640x480 a third
// more CPU time for no gain in wall time). Two threads are then never slower than
// one. Workers still spinning from the run before take a share at a far smaller
// cost.
constexpr double kMinShareNs = 100000.0;
constexpr double kMinAwakeShareNs = 2000.0;

// Spins until `word` differs from `seen` or the spin time is over: the value
// that differed, or `seen`.
uint32_t spinWhileEqual(const std::atomic<uint32_t>& word, uint32_t seen,
                        std::chrono::microseconds spin) {
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0;; ++i) {
        const uint32_t now = word.load(std::memory_order_acquire);
        if (now != seen) return now;
        cpuRelax();
        if ((i & 63) == 63 && std::chrono::steady_clock::now() - start > spin) return seen;
    }
}

// Spins until `word` differs from `seen` or the spin time is over; then sleeps on
// it. Returns the value that differed.
uint32_t awaitChange(std::atomic<uint32_t>& word, uint32_t seen, std::atomic<uint32_t>& sleepers,
                     std::chrono::microseconds spin) {
    if (const uint32_t now = spinWhileEqual(word, seen, spin); now != seen) return now;
    for (;;) {
        sleepers.fetch_add(1, std::memory_order_seq_cst);
        uint32_t now = word.load(std::memory_order_seq_cst);
        if (now == seen) {
            waitWhileEqual(word, seen);
            now = word.load(std::memory_order_acquire);
        }
        sleepers.fetch_sub(1, std::memory_order_seq_cst);
        if (now != seen) return now;
    }
}

// What the items of one loop (one slice body's kind) have cost, learned from its
// runs: the pool gives a run only as many participants as its work needs.
class LoopCosts {
  public:
    // Nanoseconds per item of `kind`, 0 while unknown.
    double perItem(const void* kind) const {
        const Entry& e = entries_[slot(kind)];
        return e.kind == kind ? e.nsPerItem : 0.0;
    }
    void record(const void* kind, double ns, int32_t items) {
        Entry& e = entries_[slot(kind)];
        const double perItem = ns / items;
        // A moving average: the work of a loop changes with its settings and input.
        e.nsPerItem = e.kind == kind ? (3.0 * e.nsPerItem + perItem) * 0.25 : perItem;
        e.kind = kind;
    }

  private:
    struct Entry {
        const void* kind = nullptr;
        double nsPerItem = 0.0;
    };
    static size_t slot(const void* kind) {
        return (reinterpret_cast<uintptr_t>(kind) >> 4) % kSlots;
    }
    static constexpr size_t kSlots = 64;
    std::array<Entry, kSlots> entries_{};
};

double nanosecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
        .count();
}

// A pool of threads kept for the executor's life. A run's items are cut into a few
// chunks per participant (the calling thread is participant 0); participant p
// owns the p-th share of the chunks and takes its own first, then what is left
// of the others'. So each row goes to the same thread run after run (its cache
// still holds what the last run left there) while a thread that is slowed down
// elsewhere, or not yet awake, is helped. The run ends when every chunk is done,
// without waiting for workers that came too late to take one. A run has only as
// many participants as its loop's learned cost gives work (LoopCosts). Workers
// wait for a run with a short spin and then sleep on a futex of their own, so
// that a run wakes only its participants; the caller waits with a spin and a futex.
class ThreadPool final : public SliceExecutor {
  public:
    explicit ThreadPool(int threads)
        : threads_(threads),
          cursors_(static_cast<size_t>(threads)),
          bells_(static_cast<size_t>(threads)) {
        for (int i = 1; i < threads_; ++i) workers_.emplace_back([this, i] { work(i); });
    }
    ~ThreadPool() override {
        stopping_.store(true, std::memory_order_relaxed);
        publish(0);
        for (int i = 1; i < threads_; ++i) ring(i);
        for (std::thread& t : workers_) t.join();
    }
    int threadCount() const override { return threads_; }
    // What the run word can count.
    static constexpr int kMaxThreads = 511;

    void run(int32_t count, SliceBody body) override {
        if (count <= 0) return;
        int32_t parts = std::min<int32_t>(threads_, count);
        // A run from inside a slice, or beside another run, stays on its thread.
        if (parts == 1 || insideRun || busy_.exchange(true, std::memory_order_acquire)) {
            body(0, count);
            return;
        }
        // As many participants as the loop's known cost gives work (at least one).
        if (const double perItem = costs_.perItem(body.kind()); perItem > 0.0) {
            const double work = perItem * count;
            const auto now = std::chrono::steady_clock::now();
            const int32_t awake = now - lastRunEnd_ < kSpin ? lastParts_ : 1;
            const double wanted =
                std::max(std::min<double>(awake, work / kMinAwakeShareNs), work / kMinShareNs);
            parts = static_cast<int32_t>(std::clamp(wanted, 1.0, static_cast<double>(parts)));
        }
        if (parts == 1) {
            const auto start = std::chrono::steady_clock::now();
            body(0, count);
            costs_.record(body.kind(), nanosecondsSince(start), count);
            busy_.store(false, std::memory_order_release);
            return;
        }
        workNs_.store(0, std::memory_order_relaxed);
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
        ringFrom(0, parts);
        insideRun = true;
        take(0, parts);
        insideRun = false;
        uint32_t left = remaining_.load(std::memory_order_acquire);
        while (left != 0) left = awaitChange(remaining_, left, callerSleeping_, kCallerSpin);
        costs_.record(body.kind(), static_cast<double>(workNs_.load(std::memory_order_relaxed)),
                      count);
        lastRunEnd_ = std::chrono::steady_clock::now();
        lastParts_ = parts;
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
    struct alignas(64) Bell {
        std::atomic<uint32_t> word{0};  // rung: changed, and woken if sleeping
        std::atomic<bool> sleeping{false};
    };
    struct alignas(64) Cursor {
        std::atomic<uint64_t> state{0};  // sequence << 32 | next chunk << 16 | end chunk
    };

    void publish(int32_t parts) {
        const uint32_t sequence = (run_.load(std::memory_order_relaxed) >> kPartsBits) + 1;
        run_.store(sequence << kPartsBits | static_cast<uint32_t>(parts),
                   std::memory_order_seq_cst);
    }

    // Wakes worker w if it sleeps; a spinning one sees the run by itself.
    void ring(int32_t w) {
        Bell& b = bells_[static_cast<size_t>(w)];
        b.word.fetch_add(1, std::memory_order_seq_cst);
        if (b.sleeping.load(std::memory_order_seq_cst)) wake(b.word, 1);
    }
    // Participant p wakes the participants below it in the tree: only those the run
    // has, so that the workers it leaves out sleep on.
    void ringFrom(int32_t p, int32_t parts) {
        for (int32_t c = p * kWakeFanOut + 1; c <= p * kWakeFanOut + kWakeFanOut && c < parts; ++c)
            ring(c);
    }

    // Worker `index` waits for the run word to differ from `seen`: a short spin, then
    // sleep on its own bell.
    uint32_t awaitRun(int32_t index, uint32_t seen) {
        if (const uint32_t now = spinWhileEqual(run_, seen, kSpin); now != seen) return now;
        Bell& b = bells_[static_cast<size_t>(index)];
        for (;;) {
            const uint32_t bell = b.word.load(std::memory_order_acquire);
            b.sleeping.store(true, std::memory_order_seq_cst);
            // After the flag: a run published before it is seen here, one published
            // after it rings the bell (ring() reads the flag after the run word).
            uint32_t now = run_.load(std::memory_order_seq_cst);
            if (now == seen) {
                waitWhileEqual(b.word, bell);
                now = run_.load(std::memory_order_acquire);
            }
            b.sleeping.store(false, std::memory_order_relaxed);
            if (now != seen) return now;
        }
    }

    // Chunks of the own share, then of the others', of the run announced last.
    void take(int32_t self, int32_t parts) {
        const uint64_t sequence =
            (run_.load(std::memory_order_relaxed) >> kPartsBits) & kSequenceMask;
        uint32_t done = 0;
        double ns = 0.0;  // spent in the chunks taken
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
                const auto start = std::chrono::steady_clock::now();
                (*body_.load(std::memory_order_relaxed))(
                    static_cast<int32_t>(count * chunk / chunks),
                    static_cast<int32_t>(count * (chunk + 1) / chunks));
                ns += nanosecondsSince(start);
                ++done;
                state = c.state.load(std::memory_order_acquire);
            }
        }
        // Before the count: the caller reads the work once the count is 0.
        if (done != 0) workNs_.fetch_add(static_cast<uint64_t>(ns), std::memory_order_relaxed);
        // One update of the shared count per participant, not one per chunk.
        if (done != 0 && remaining_.fetch_sub(done, std::memory_order_acq_rel) == done &&
            callerSleeping_.load(std::memory_order_seq_cst) != 0)
            wake(remaining_, 1);
    }

    void work(int32_t index) {
        uint32_t seen =
            0;  // the word before the first run, which may come before this thread starts
        for (;;) {
            seen = awaitRun(index, seen);
            if (stopping_.load(std::memory_order_relaxed)) return;
            const int32_t parts = static_cast<int32_t>(seen & ((1u << kPartsBits) - 1));
            if (index >= parts) continue;
            ringFrom(index, parts);
            insideRun = true;
            take(index, parts);
            insideRun = false;
        }
    }

    static thread_local bool insideRun;

    const int threads_;
    std::vector<std::thread> workers_;
    std::vector<Cursor> cursors_;
    std::vector<Bell> bells_;
    std::atomic<const SliceBody*> body_{nullptr};
    std::atomic<int32_t> count_{0};
    std::atomic<int32_t> chunks_{0};
    std::atomic<uint32_t> run_{0};
    std::atomic<uint32_t> remaining_{0};
    std::atomic<uint32_t> callerSleeping_{0};
    std::atomic<bool> busy_{false};
    std::atomic<uint64_t> workNs_{0};  // the chunks' time of the current run
    // Touched only by the caller of a run: what loops cost, and when the last run
    // with workers ended and how many took part (they spin for kSpin after it).
    LoopCosts costs_;
    std::chrono::steady_clock::time_point lastRunEnd_{};
    int32_t lastParts_ = 1;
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

namespace {

// No more threads than the machine (or the process's CPU mask) runs at once: a
// spinning thread would only take a core from another.
int poolSize(int threads) {
    if (threads <= 0) threads = hardwareThreads();
    return std::min({threads, hardwareThreads(), ThreadPool::kMaxThreads});
}

}  // namespace

std::unique_ptr<SliceExecutor> makeThreadPoolExecutor(int threads) {
    return std::make_unique<ThreadPool>(poolSize(threads));
}

std::shared_ptr<SliceExecutor> sharedThreadPool(int threads) {
    static std::mutex mutex;
    static std::map<int, std::weak_ptr<SliceExecutor>> pools;  // by size
    const int size = poolSize(threads);
    const std::lock_guard lock(mutex);
    std::weak_ptr<SliceExecutor>& entry = pools[size];
    std::shared_ptr<SliceExecutor> pool = entry.lock();
    if (!pool) {
        pool = std::make_shared<ThreadPool>(size);
        entry = pool;
    }
    return pool;
}

}  // namespace zk
