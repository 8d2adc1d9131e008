#pragma once
// Row slices of one frame run in parallel through this one small interface, so
// that a host may supply its own thread pool. Slices must be independent: each
// writes only its own rows.

#include <cstdint>
#include <functional>
#include <memory>

namespace zk {

class SliceExecutor {
  public:
    virtual ~SliceExecutor() = default;
    // Number of threads slices may run on (1: everything on the calling thread).
    virtual int threadCount() const = 0;
    // Calls `body(begin, end)` on disjoint ranges covering 0 .. count - 1 and returns
    // when all have finished.
    virtual void run(int32_t count, const std::function<void(int32_t, int32_t)>& body) = 0;
};

// Runs every slice on the calling thread.
SliceExecutor& serialExecutor();

// A pool of `threads` threads (0: all hardware threads of the machine).
std::unique_ptr<SliceExecutor> makeThreadPoolExecutor(int threads);

// Hardware threads of this machine.
int hardwareThreads();

}  // namespace zk
