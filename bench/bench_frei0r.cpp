// frei0r's frame conversions at 1920 × 1080 as a plugin makes them: the
// top-down BGRA input packed into a bottom-up 24-bit frame (in the output
// frame's memory) and the filter's 24-bit output widened into the output
// frame, next to the copy-through of the BGRA frame (what a frei0r plugin that
// changes nothing pays), for every kernel level this machine runs, and each
// pass alone. Counter ratio_to_copy: time / copy time, measured in the same
// run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/frame.h"
#include "hosts/frei0r/bgra_kernels.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// Bytes aligned to 64, as FFmpeg's frame buffers are.
struct Buffer {
    explicit Buffer(size_t n)
        : bytes(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64)), &std::free),
          size(n) {
        std::memset(bytes.get(), 0, size);
    }
    uint8_t* data() { return bytes.get(); }
    std::unique_ptr<uint8_t, decltype(&std::free)> bytes;
    size_t size;
};

struct Frames {
    zk::FrameLayout layout = *zk::makeFrameLayout(kWidth, kHeight, 24).layout;
    Buffer in{size_t{kWidth} * kHeight * 4};
    Buffer out{in.size};
    Buffer bgr{layout.bytes};
    // Opaque, as FFmpeg hands frames over.
    Frames() {
        for (size_t i = 0; i < in.size; ++i)
            in.data()[i] = i % 4 == 3 ? 0xFF : static_cast<uint8_t>((i * 7) ^ (i >> 11) ^ (i >> 5));
    }
    zk::FrameView bgrView() { return zk::viewPacked(bgr.data(), layout); }
};

void copyThroughOnce(Frames& f) {
    std::memcpy(f.out.data(), f.in.data(), f.in.size);
    benchmark::DoNotOptimize(f.out.data());
}

using zk::frei0r::BgraKernels;

// The pair of a frei0r update: input packed, output (in the frame's memory) widened.
void conversionsOnce(Frames& f, const BgraKernels& k) {
    k.pack(f.in.data(), zk::viewPacked(f.out.data(), f.layout));
    k.unpack(f.bgrView(), nullptr, f.out.data());
    benchmark::DoNotOptimize(f.bgr.data());
    benchmark::DoNotOptimize(f.out.data());
}

void packOnce(Frames& f, const BgraKernels& k) {
    k.pack(f.in.data(), zk::viewPacked(f.out.data(), f.layout));
    benchmark::DoNotOptimize(f.out.data());
}

void unpackOnce(Frames& f, const BgraKernels& k) {
    k.unpack(f.bgrView(), nullptr, f.out.data());
    benchmark::DoNotOptimize(f.out.data());
}

// Times `count` copy-throughs of f into `times`.
void timeCopies(Frames& f, int count, std::vector<double>& times) {
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        copyThroughOnce(f);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

double median(std::vector<double> times) {
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

void copyThrough(benchmark::State& state) {
    Frames f;
    for (auto _ : state) copyThroughOnce(f);
}

using Pass = void (*)(Frames&, const BgraKernels&);

// The copy-through is timed on the same frames just before and after the pass,
// so that both see the same machine.
void timed(benchmark::State& state, Pass pass, BgraKernels kernels) {
    Frames f;
    std::vector<double> copies;
    timeCopies(f, 15, copies);
    pass(f, kernels);
    const auto start = Clock::now();
    for (auto _ : state) pass(f, kernels);
    const double perFrame =
        std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
    timeCopies(f, 15, copies);
    state.counters["ratio_to_copy"] = perFrame / median(copies);
}

BENCHMARK(copyThrough)->Name("frei0r/copy/1920x1080")->Unit(benchmark::kMillisecond)->UseRealTime();

// conversions/<level> for every level, then each pass of the level the plugins run.
const bool registered = [] {
    const auto add = [](const std::string& name, Pass pass, const BgraKernels& kernels) {
        benchmark::RegisterBenchmark(name.c_str(), timed, pass, kernels)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    const auto& variants = zk::frei0r::bgraKernelVariants();
    for (const auto& v : variants.all())
        if (zk::machineRuns(v.info))
            add("frei0r/conversions/" + std::string(v.info.name) + "/1920x1080", conversionsOnce,
                v.table);
    const auto& best = variants.selectFor(zk::cpuFeatures());
    add("frei0r/pack/" + std::string(best.info.name) + "/1920x1080", packOnce, best.table);
    add("frei0r/unpack/" + std::string(best.info.name) + "/1920x1080", unpackOnce, best.table);
    return true;
}();

}  // namespace
