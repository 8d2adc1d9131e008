#include "hosts/cli/bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "filters/transform/effect_filter.h"
#include "filters/transform/graph_runner.h"
#include "hosts/cli/automation_calls.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/test_clip.h"
#include "module/class_table.h"

namespace zk::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Median milliseconds per frame of `frame` through the entry's filter.
double medianFrameMs(const BenchJob& job, const FilterClass& entry, const AVFrame& frame,
                     bool enabled) {
    const std::string name(entry.descriptor.cliName);
    GraphRunner runner;
    ComPtr<IBaseFilter> object;
    HRESULT hr = runner.setFrameSize(job.width, job.height);
    if (SUCCEEDED(hr)) hr = runner.addEffect(entry, &object);
    if (FAILED(hr)) throw Failure("cannot build the graph of " + name + ": " + hresultHex(hr));
    auto* filter = static_cast<EffectFilter*>(object.get());
    filter->persistence().setCommitOnDestroy(false);  // timing stores nothing
    if (!filter->AcceptsInputSize(job.width, job.height))
        throw Failure("effect " + name + " does not take a " + std::to_string(job.width) + "x" +
                      std::to_string(job.height) + " frame");
    filter->setThreadCount(job.threads);
    if (!enabled) {
        ComPtr<IDispatch> dispatch = dispatchOf(object.get(), name);
        AutomationCall off = propertyPut(*dispatch, name, {"Enabled", "0"});
        hr = invoke(off);
        if (FAILED(hr)) throw Failure(name + ": Enabled=0 failed: " + hresultHex(hr));
    }

    // Set before the stream starts, so the streaming thread never allocates here.
    std::vector<Clock::time_point> left(static_cast<size_t>(job.frames) + 1);
    runner.setOutput([&](ConstFrameView, int64_t index) {
        if (static_cast<size_t>(index) < left.size())
            left[static_cast<size_t>(index)] = Clock::now();
    });
    hr = runner.start();
    if (FAILED(hr)) throw Failure("the graph of " + name + " did not start: " + hresultHex(hr));
    const ConstFrameView view =
        viewTopDown(frame.data[0], job.width, job.height, frame.linesize[0]);
    for (size_t i = 0; i < left.size() && SUCCEEDED(hr); ++i) hr = runner.push(view);
    if (SUCCEEDED(hr)) hr = runner.finish();
    if (FAILED(hr)) throw Failure(name + " failed with " + hresultHex(hr));
    if (runner.framesOut() != static_cast<int64_t>(left.size()))
        throw Failure(name + " delivered " + std::to_string(runner.framesOut()) + " of " +
                      std::to_string(left.size()) + " frames");

    std::vector<double> intervals;
    for (size_t i = 1; i < left.size(); ++i)
        intervals.push_back(
            std::chrono::duration<double, std::milli>(left[i] - left[i - 1]).count());
    const size_t mid = intervals.size() / 2;
    std::nth_element(intervals.begin(), intervals.begin() + static_cast<ptrdiff_t>(mid),
                     intervals.end());
    double median = intervals[mid];
    if (intervals.size() % 2 == 0) {
        const double below =
            *std::max_element(intervals.begin(), intervals.begin() + static_cast<ptrdiff_t>(mid));
        median = (median + below) / 2;
    }
    return median;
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
    std::vector<const FilterClass*> entries;
    if (job.effect == "all") {
        for (const FilterClass& entry : filterTable()) entries.push_back(&entry);
    } else if (const FilterClass* entry = findFilter(job.effect)) {
        entries.push_back(entry);
    } else {
        throw UsageError("unknown effect " + job.effect);
    }
    // One frame of the built-in clip: colour bars, gradients and edges, as in use.
    std::unique_ptr<FrameSource> clip = makeTestClip(job.width, job.height, 1);
    const AVFrame* frame = clip->next();
    if (!frame) throw Failure("the built-in clip gave no frame");
    const int threads = job.threads == 0 ? hardwareThreads() : job.threads;
    for (const FilterClass* entry : entries) {
        const double copyMs = medianFrameMs(job, *entry, *frame, false);
        const double ms = medianFrameMs(job, *entry, *frame, true);
        printLine(job, entry->descriptor.cliName, threads, ms, copyMs);
    }
}

}  // namespace zk::cli
