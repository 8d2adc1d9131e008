// frei0r's frame conversions as a plugin makes them: the top-down BGRA input
// packed into a 24-bit frame (in the output frame's memory) and the
// filter's 24-bit output widened into the output frame, next to the
// copy-through of the BGRA frame (what a frei0r plugin that changes nothing
// pays). At 1920 × 1080: the pair for every kernel level this machine runs,
// the pair around a stand-in filter that copies, each pass alone, and the pair
// for input that is not opaque (the alpha kept in the pack pass); at
// 640 × 360 (a frame that stays in the caches) the pair and the pair around
// the copy. Counter ratio_to_copy: time / copy-through time of the same size,
// measured in the same benchmark.
//
// Where the plugins are built, frei0r/update/<effect> also times a plugin's
// whole f0r_update at 1920 × 1080 (conversions and filter graph) next to the
// filter's own routine on a 24-bit frame, the two run by turns. Counter
// ratio_to_routine: the ratio of their medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "core/frame.h"
#include "hosts/frei0r/bgra_kernels.h"

#ifdef ZKEFX_FREI0R_PLUGIN_DIR
#include <dlfcn.h>

#include <stdexcept>

#include "module/class_table.h"
#endif

namespace {

using zk::bench::Clock;
using zk::bench::median;
using zk::frei0r::BgraKernels;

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
    Frames(int32_t width, int32_t height)
        : layout(*zk::makeFrameLayout(width, height, 24).layout),
          in(size_t(width) * height * 4),
          out(in.size),
          bgr(layout.bytes),
          alpha(size_t(width) * height) {
        // Opaque, as FFmpeg hands frames over.
        for (size_t i = 0; i < in.size; ++i)
            in.data()[i] = i % 4 == 3 ? 0xFF : static_cast<uint8_t>((i * 7) ^ (i >> 11) ^ (i >> 5));
    }
    // Stored top line first, as the plugins connect their chains.
    zk::FrameView packedInput() {
        return zk::viewPacked(out.data(), layout, zk::RowOrder::TopDown);
    }
    zk::FrameView bgrView() { return zk::viewPacked(bgr.data(), layout, zk::RowOrder::TopDown); }

    zk::FrameLayout layout;
    Buffer in, out, bgr, alpha;
};

void copyThroughOnce(Frames& f) {
    std::memcpy(f.out.data(), f.in.data(), f.in.size);
    benchmark::DoNotOptimize(f.out.data());
}

// The pair of a frei0r update: input packed, output (in the frame's memory) widened.
void conversionsOnce(Frames& f, const BgraKernels& k) {
    k.pack(f.in.data(), f.packedInput());
    k.unpack(f.bgrView(), nullptr, f.out.data());
    benchmark::DoNotOptimize(f.bgr.data());
    benchmark::DoNotOptimize(f.out.data());
}

// The pair for input that is not opaque: the alpha plane kept in the pack pass
// and put back by the unpack.
void conversionsWithAlphaOnce(Frames& f, const BgraKernels& k) {
    f.in.data()[3] = 0x7F;
    k.packWithAlpha(f.in.data(), f.packedInput(), f.alpha.data());
    k.unpack(f.bgrView(), f.alpha.data(), f.out.data());
    benchmark::DoNotOptimize(f.out.data());
}

// The pair around a stand-in filter that copies its input frame to its output,
// as in an update: the filter reads the packed input right after the pack.
void aroundCopyOnce(Frames& f, const BgraKernels& k) {
    k.pack(f.in.data(), f.packedInput());
    std::memcpy(f.bgr.data(), f.out.data(), f.layout.bytes);
    k.unpack(f.bgrView(), nullptr, f.out.data());
    benchmark::DoNotOptimize(f.out.data());
}

void packOnce(Frames& f, const BgraKernels& k) {
    k.pack(f.in.data(), f.packedInput());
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

void copyThrough(benchmark::State& state, int32_t width, int32_t height) {
    Frames f(width, height);
    for (auto _ : state) copyThroughOnce(f);
}

using Pass = void (*)(Frames&, const BgraKernels&);

// The copy-through is timed on the same frames just before and after the pass,
// so that both see the same machine.
void timed(benchmark::State& state, int32_t width, int32_t height, Pass pass, BgraKernels kernels) {
    Frames f(width, height);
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

#ifdef ZKEFX_FREI0R_PLUGIN_DIR

// A plugin loaded as a host loads it, with one instance and opaque frames.
class PluginRig {
  public:
    PluginRig(const std::string& effect, int32_t width, int32_t height) : frames_(width, height) {
        const std::string path = std::string(ZKEFX_FREI0R_PLUGIN_DIR) + "/zkefx_" + effect + ".so";
        library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library_) throw std::runtime_error(dlerror());
        const auto init = reinterpret_cast<int (*)()>(dlsym(library_, "f0r_init"));
        const auto construct =
            reinterpret_cast<void* (*)(unsigned, unsigned)>(dlsym(library_, "f0r_construct"));
        update_ = reinterpret_cast<Update>(dlsym(library_, "f0r_update"));
        if (!init || !construct || !update_ || init() != 1) throw std::runtime_error(path);
        instance_ = construct(width, height);
        if (!instance_) throw std::runtime_error("f0r_construct failed");
        run();
    }
    ~PluginRig() {
        reinterpret_cast<void (*)(void*)>(dlsym(library_, "f0r_destruct"))(instance_);
        reinterpret_cast<void (*)()>(dlsym(library_, "f0r_deinit"))();
        dlclose(library_);
    }
    void run() {
        update_(instance_, 0, reinterpret_cast<const uint32_t*>(frames_.in.data()),
                reinterpret_cast<uint32_t*>(frames_.out.data()));
        benchmark::DoNotOptimize(frames_.out.data());
    }

  private:
    using Update = void (*)(void*, double, const uint32_t*, uint32_t*);
    Frames frames_;
    void* library_ = nullptr;
    void* instance_ = nullptr;
    Update update_ = nullptr;
};

// The effect's own routine on a packed 24-bit frame, connected and streaming.
struct RoutineRig {
    RoutineRig(const std::string& name, int32_t width, int32_t height)
        : frames(width, height), effect(zk::findFilter(name)->create()) {
        std::memcpy(frames.bgr.data(), frames.in.data(), frames.layout.bytes);
        effect->connectInput(width, height);
        effect->startStreaming();
        run();
    }
    ~RoutineRig() { effect->stopStreaming(); }
    void run() {
        effect->transform24(zk::viewPacked(frames.bgr.data(), frames.layout),
                            zk::viewPacked(frames.out.data(), frames.layout));
        benchmark::DoNotOptimize(frames.out.data());
    }
    Frames frames;
    std::unique_ptr<zk::Effect> effect;
};

// The update and the routine one after the other, frame by frame, so that
// both meet the same load; the benchmark's time is the update's.
void update(benchmark::State& state, std::string effect) {
    PluginRig plugin(effect, 1920, 1080);
    RoutineRig routine(effect, 1920, 1080);
    zk::bench::byTurns(
        state, [&] { plugin.run(); }, [&] { routine.run(); });
}

#endif

const bool registered = [] {
    const auto& variants = zk::frei0r::bgraKernelVariants();
    const auto& best = variants.selectFor(zk::cpuFeatures());
    for (const auto& [width, height] :
         {std::pair{1920, 1080}, std::pair{1280, 720}, std::pair{640, 360}}) {
        std::string size = "/";
        size.append(std::to_string(width)).append("x").append(std::to_string(height));
        const auto add = [&](const std::string& name, Pass pass, const BgraKernels& kernels) {
            std::string full = "frei0r/";
            full.append(name).append(size);
            benchmark::RegisterBenchmark(full.c_str(), timed, width, height, pass, kernels)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        };
        benchmark::RegisterBenchmark(std::string("frei0r/copy").append(size).c_str(), copyThrough,
                                     width, height)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        const bool fullHd = width == 1920;
        for (const auto& v : variants.all())
            if (zk::machineRuns(v.info) && (fullHd || &v == &best))
                add("conversions/" + std::string(v.info.name), conversionsOnce, v.table);
        add("around_copy/" + std::string(best.info.name), aroundCopyOnce, best.table);
        if (!fullHd) continue;
        add("conversions_with_alpha/" + std::string(best.info.name), conversionsWithAlphaOnce,
            best.table);
        add("pack/" + std::string(best.info.name), packOnce, best.table);
        add("unpack/" + std::string(best.info.name), unpackOnce, best.table);
    }
#ifdef ZKEFX_FREI0R_PLUGIN_DIR
    for (const std::string effect : {"lens", "maze", "glasstile"})
        benchmark::RegisterBenchmark(
            std::string("frei0r/update/").append(effect).append("/1920x1080").c_str(), update,
            effect)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
#endif
    return true;
}();

}  // namespace
