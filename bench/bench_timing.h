#pragma once
// Time taking shared by the benchmarks that run two things by turns and
// compare their medians.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace zk::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> times) {
    const auto middle = times.begin() + static_cast<ptrdiff_t>(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    return *middle;
}

}  // namespace zk::bench
