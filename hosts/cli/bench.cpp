#include "hosts/cli/bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/slice_executor.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/test_clip.h"
#include "hosts/common/host_graph.h"
#include "hosts/common/pack_filter.h"
#include "module/catalog.h"

namespace zk::cli {
namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(mid), values.end());
    double m = values[mid];
    if (values.size() % 2 == 0)
        m = (m + *std::max_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(mid))) /
            2;
    return m;
}

// The clip's frame in the buffers a graph host hands over: packed rows, the
// picture's bottom line first, so the graph passes them to the filter as they are.
struct PackedFrames {
    FrameLayout layout;
    std::vector<uint8_t> in, out;

    PackedFrames(const AVFrame& frame, int32_t width, int32_t height)
        : layout(*makeFrameLayout(width, height, 24).layout), in(layout.bytes), out(layout.bytes) {
        copyFrame(viewTopDown(frame.data[0], width, height, frame.linesize[0]),
                  viewPacked(in.data(), layout));
    }
    ConstFrameView input() const { return viewPacked(in.data(), layout); }
    FrameView output() { return viewPacked(out.data(), layout); }
};

// Median milliseconds of `timed` over `frames` calls, after `warmup` calls (at
// least one) that prepare caches and state.
template <class F>
double medianMs(int64_t frames, int64_t warmup, F&& timed) {
    for (int64_t i = 0; i < std::max<int64_t>(warmup, 1); ++i) timed();
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) {
        const Clock::time_point start = Clock::now();
        timed();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return median(std::move(ms));
}

// Median milliseconds per frame through a graph of source → the entry's filter → sink.
double medianFrameMs(const BenchJob& job, const catalog::Filter& entry, PackedFrames& frames,
                     bool enabled) {
    // Timing stores nothing: the graph's filters never commit their settings.
    std::unique_ptr<host::HostGraph> graph = host::HostGraph::create({.threads = job.threads});
    host::HostFilter& filter = graph->add(entry.ids.filter);
    graph->connect(job.width, job.height);
    if (!enabled) filter.put("Enabled", 0);
    const double ms = medianMs(job.frames, job.warmupFrames,
                               [&] { graph->process(frames.input(), frames.output()); });
    graph->stop();
    return ms;
}

void printLine(const BenchJob& job, std::string_view effect, int threads, double ms,
               double copyMs) {
    const double fps = ms > 0 ? 1000.0 / ms : 0.0;
    const double ratio = copyMs > 0 ? ms / copyMs : 0.0;
    const std::string name(effect);
    if (job.json)
        std::printf(
            "{\"effect\": \"%s\", \"width\": %d, \"height\": %d, \"threads\": %d, "
            "\"ms_per_frame\": %.6g, \"fps\": %.6g, \"ratio_to_copy\": %.6g}\n",
            name.c_str(), job.width, job.height, threads, ms, fps, ratio);
    else
        std::printf("%-10s %5dx%-5d %3d thread%s %10.3f ms/frame %10.1f fps %7.2f x copy\n",
                    name.c_str(), job.width, job.height, threads, threads == 1 ? " " : "s", ms, fps,
                    ratio);
    std::fflush(stdout);
}

}  // namespace

void runBench(const BenchJob& job) {
    if (job.frames > kMaxBenchFrames)
        throw UsageError("--frames: a bench times at most " + std::to_string(kMaxBenchFrames) +
                         " frames");
    std::vector<const catalog::Filter*> entries;
    if (job.effect == "all") {
        for (const catalog::Filter& entry : catalog::filters()) entries.push_back(&entry);
    } else if (const catalog::Filter* entry = catalog::find(job.effect)) {
        entries.push_back(entry);
    } else {
        throw UsageError("unknown effect " + job.effect);
    }
    // One frame of the built-in clip: colour bars, gradients and edges, as in use.
    std::unique_ptr<FrameSource> clip = makeTestClip(job.width, job.height, 1);
    const AVFrame* frame = clip->next();
    if (!frame) throw Failure("the built-in clip gave no frame");
    PackedFrames frames(*frame, job.width, job.height);
    const int threads = job.threads == 0 ? hardwareThreads() : job.threads;
    if (!job.json) {
        // The bare frame copy, which a copy-through through the graph costs at least.
        const double bareMs =
            medianMs(job.frames, 1, [&] { copyFrame(frames.input(), frames.output()); });
        std::printf(
            "%-10s %5dx%-5d %3d thread  %10.3f ms/frame %10.1f fps   (the bare frame copy)\n",
            "copy", job.width, job.height, 1, bareMs, bareMs > 0 ? 1000.0 / bareMs : 0.0);
    }
    for (const catalog::Filter* entry : entries) {
        const double copyMs = medianFrameMs(job, *entry, frames, false);
        const double ms = medianFrameMs(job, *entry, frames, true);
        printLine(job, entry->descriptor.hostName, threads, ms, copyMs);
    }
}

}  // namespace zk::cli
