#pragma once
// Sleeping on a 32-bit word until another thread changes it: the futex on Linux,
// the standard library's wait elsewhere. No spinning or yielding here; callers
// spin (cpuRelax) for as long as they choose before they sleep.

#include <atomic>
#include <cstdint>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zk {

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

// Returns once `word` is no longer `value` (or spuriously): callers check again.
inline void waitWhileEqual(const std::atomic<uint32_t>& word, uint32_t value) {
#if defined(__linux__)
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr,
            nullptr, 0);
#else
    word.wait(value, std::memory_order_acquire);
#endif
}

// Wakes up to `threads` of the threads sleeping on `word`.
inline void wake(std::atomic<uint32_t>& word, int threads) {
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, threads, nullptr,
            nullptr, 0);
#else
    if (threads == 1)
        word.notify_one();
    else
        word.notify_all();
#endif
}

}  // namespace zk
