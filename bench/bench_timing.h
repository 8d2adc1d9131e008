#pragma once
// Time taking shared by the benchmarks that run a host's path and the
// effect's own routine by turns and compare their medians.

#include <benchmark/benchmark.h>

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

// Runs `host` and `routine` one after the other, frame by frame, so that both
// meet the same load on a shared machine: the benchmark's time is the host's,
// and the counter ratio_to_routine the ratio of the two medians.
template <typename Host, typename Routine>
void byTurns(benchmark::State& state, Host&& host, Routine&& routine) {
    std::vector<double> hostTimes, routineTimes;
    for (auto _ : state) {
        auto start = Clock::now();
        host();
        const double hostSeconds = secondsSince(start);
        start = Clock::now();
        routine();
        routineTimes.push_back(secondsSince(start));
        hostTimes.push_back(hostSeconds);
        state.SetIterationTime(hostSeconds);
    }
    if (!hostTimes.empty())
        state.counters["ratio_to_routine"] = median(hostTimes) / median(routineTimes);
}

}  // namespace zk::bench
