#pragma once
// Row slices of one frame run in parallel through this one small interface, so
// that a host may supply its own thread pool. Slices must be independent: each
// writes only its own rows.

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace zk {

// A non-owning reference to a slice body: unlike std::function it never
// allocates, so running slices costs nothing on the per-frame path. The callable
// must outlive the call it is passed to.
class SliceBody {
  public:
    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, SliceBody>)
        SliceBody(F&& f)  // NOLINT: implicit, so that a lambda can be passed directly
        : object_(const_cast<void*>(static_cast<const void*>(&f))),
          call_([](void* o, int32_t begin, int32_t end) {
              (*static_cast<std::remove_reference_t<F>*>(o))(begin, end);
          }) {}
    void operator()(int32_t begin, int32_t end) const { call_(object_, begin, end); }
    // The same for every body made from the same lambda (its call adapter): which
    // loop this is, for an executor that learns what a loop's items cost.
    const void* kind() const { return reinterpret_cast<const void*>(call_); }

  private:
    void* object_;
    void (*call_)(void*, int32_t, int32_t);
};

class SliceExecutor {
  public:
    virtual ~SliceExecutor() = default;
    // Number of threads slices may run on (1: everything on the calling thread).
    virtual int threadCount() const = 0;
    // Calls `body(begin, end)` on disjoint ranges covering 0 .. count - 1 and returns
    // when all have finished.
    virtual void run(int32_t count, SliceBody body) = 0;
};

// Runs every slice on the calling thread.
SliceExecutor& serialExecutor();

// A pool of `threads` threads (0: all hardware threads of the machine), at most
// as many as the machine runs at once.
std::unique_ptr<SliceExecutor> makeThreadPoolExecutor(int threads);

// The process's shared pool of `threads` threads (0: all hardware threads),
// made on first use and kept while anyone holds it. Users of one pool never run
// more threads than it has: a run that finds the pool busy with another's run
// goes on its own calling thread (see makeThreadPoolExecutor's pool).
std::shared_ptr<SliceExecutor> sharedThreadPool(int threads);

// Hardware threads of this machine.
int hardwareThreads();

}  // namespace zk
