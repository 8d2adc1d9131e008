#pragma once
// `zkefx bench`: the cost of one frame through each filter on this machine.

#include <cstdint>
#include <string>

namespace zk::cli {

// The most frames a bench times: their times are kept for the median.
inline constexpr int64_t kMaxBenchFrames = 1000000;

struct BenchJob {
    std::string effect = "all";  // a command-line effect name or "all"
    int32_t width = 1280;
    int32_t height = 720;
    int64_t frames = 50;
    // Untimed frames before the timed ones, so that stateful effects time their
    // running state (Rain's first drops fall after some 50 frames).
    int64_t warmupFrames = 100;
    int threads = 1;  // 0: all hardware threads
    bool json = false;
};

// For each effect, frames go through a graph of source → filter → sink: the time
// per frame is the median interval between two frames leaving the filter (after
// the warm-up frames, which prepare caches and state). The copy-through is the same graph
// with the filter's Enabled off, measured the same way in the same run. Prints
// one line per effect. Throws UsageError or Failure.
void runBench(const BenchJob& job);

}  // namespace zk::cli
