// Cost of one frame through each kernel variant of each effect that this machine
// runs (the list the equality tests check), next to the copy-through of the same
// frame (the floor: the memory traffic every effect must at least make). Names:
// effect/variant/whole|area/default|heavy/size/threads; at 1920x1080 also
// effect/variant/whole/default|heavy/natural|topdown/size/threads: a picture with
// natural statistics instead of the byte pattern, and the pattern in top-down rows.
// ZK_BENCH_PICTURE=file: the natural cases read that file instead, raw BGR rows
// top line first (e.g. `ffmpeg -f lavfi -i testsrc2=s=1920x1080 -frames:v 1
// -pix_fmt bgr24 -f rawvideo file`), for a decoded picture next to the painted one.
// Counters: ratio_to_copy (effect time / copy time, same size, same run) and
// held_bytes_per_pixel (caches and state the effect keeps).
// floor/feedback/size/threads:1 is the traffic of a feedback effect (Dizzy) alone:
// two frames read and two written in order, with a counter ratio_to_copy.
// The change-every-frame cases (effect/variant/change:PROPERTY/size/threads) put a
// setting that shapes an effect's cached geometry to one of two values before
// every frame, as a pipeline animating it or a slider drag does: each frame then
// rebuilds the cache. Counter: ratio_to_unchanged (against the same frames with
// the setting left alone, same run). The change-every-2nd cases
// (effect/variant/change-every-2nd:PROPERTY/size/threads) put it before every
// second frame: each frame after a change pays what a cache costs on its second
// frame (a slider dragged slowly, or a host that renders each value twice).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/frame.h"
#include "core/frame_slices.h"
#include "core/slice_executor.h"
#include "core/target_attributes.h"
#include "effects/effect_variants.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Size {
    int32_t width, height;
};
constexpr Size kSizes[] = {{640, 480}, {1280, 720}, {1920, 1080}, {3840, 2160}};

// Settings that make each effect do the most work per frame.
struct HeavySetting {
    std::string_view effect, property;
    int32_t value;
};
// Aging: the densities count only with the random modes off; dust and pits then
// come in every frame, 1000 of each.
// clang-format off
constexpr HeavySetting kHeavySettings[] = {
    {"aging", "MaximumScratches", 100},
    {"aging", "RandomDust", 0},
    {"aging", "RandomDustDensity", 0},
    {"aging", "DustDensity", 100},
    {"aging", "AlwaysAddDust", 1},
    {"aging", "RandomPits", 0},
    {"aging", "RandomPitsDensity", 0},
    {"aging", "PitsDensity", 100},
    {"aging", "AlwaysAddPits", 1},
    {"rain", "WaveSpeed", 10},
    {"rain", "RandomRain", 0},
    {"rain", "Density", 100},
    {"dizzy", "RotationSpeed", 1000},
    {"lens", "Refraction", 100},
    {"glasstile", "TileWidth", 2},
    {"glasstile", "TileHeight", 2},
    {"maze", "Divisions", 64},
    {"bumpmap", "Depth", 65},
    {"bumpmap", "Elevation", 90},
};
// clang-format on

// The input: a byte pattern (every byte differs from its neighbours, the worst
// case for run-based kernels) or a picture with natural statistics: smooth
// gradients and shading, flat patches with sharp edges, fine noise and rows of
// text-like glyphs, as a camera or a title card gives them.
enum class Picture { pattern, natural };

uint8_t clampByte(int32_t v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

void paintNatural(std::vector<uint8_t>& bytes, const zk::FrameLayout& layout) {
    const int32_t w = layout.width, h = layout.height;
    uint32_t noise = 12345;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = bytes.data() + static_cast<size_t>(y) * layout.stride;
        for (int32_t x = 0; x < w; ++x) {
            // u across, v down the picture (rows are bottom-up: row 0 is its last line).
            const double u = double(x) / w, v = 1.0 - double(y + 1) / h;
            // Sky-to-ground gradient with soft shading.
            double b = 200 - 120 * v + 25 * std::sin(6.0 * u + 2.0 * v);
            double g = 120 + 60 * u + 20 * std::sin(9.0 * v);
            double r = 90 + 100 * v * u;
            bool flat = false;  // graphics: no sensor noise
            // Flat patches with hard edges: a grid of buildings and a disc.
            if ((x / (w / 7 + 1) + y / (h / 5 + 1)) % 3 == 0 && v > 0.45)
                r = 180, g = 60, b = 40, flat = true;
            const double dx = u - 0.7, dy = v - 0.3;
            if (dx * dx + dy * dy < 0.01) r = 250, g = 230, b = 120, flat = true;
            // Text: rows of 5 x 7 glyphs in a band near the bottom.
            const int32_t gx = x / 2 % 6, gy = y / 2 % 9;
            if (v > 0.8 && v < 0.9 && gx < 5 && gy < 7) {
                const uint32_t glyph = uint32_t(x / 12) * 2654435761u + uint32_t(y / 18) * 40503u;
                if ((glyph >> (gx + 5 * gy) % 31) & 1) r = g = b = 250, flat = true;
            }
            noise = noise * 1103515245u + 12345u;
            const int32_t n = flat ? 0 : int32_t(noise >> 28) - 8;
            row[3 * x] = clampByte(int32_t(b) + n);
            row[3 * x + 1] = clampByte(int32_t(g) + n);
            row[3 * x + 2] = clampByte(int32_t(r) + n);
        }
    }
}

// The picture ZK_BENCH_PICTURE names, when it holds a frame of this layout.
bool readPicture(std::vector<uint8_t>& bytes, const zk::FrameLayout& layout) {
    const char* path = std::getenv("ZK_BENCH_PICTURE");
    if (path == nullptr || *path == 0) return false;
    std::ifstream file(path, std::ios::binary);
    const auto rowBytes = static_cast<std::streamsize>(layout.width) * 3;
    for (int32_t line = 0; line < layout.height && file; ++line) {
        uint8_t* row = bytes.data() + static_cast<size_t>(layout.height - 1 - line) * layout.stride;
        file.read(reinterpret_cast<char*>(row), rowBytes);
    }
    if (!file)
        std::fprintf(stderr, "ZK_BENCH_PICTURE: %s does not hold a %dx%d frame\n", path,
                     layout.width, layout.height);
    return static_cast<bool>(file);
}

struct Frames {
    zk::FrameLayout layout;
    std::vector<uint8_t> in, out;
    bool topDown = false;  // viewed as top-down buffers (negative strides)
    explicit Frames(Size size, Picture picture = Picture::pattern, bool topDownRows = false)
        : layout(*zk::makeFrameLayout(size.width, size.height, 24).layout),
          in(layout.bytes),
          out(layout.bytes),
          topDown(topDownRows) {
        if (picture == Picture::natural) {
            if (!readPicture(in, layout)) paintNatural(in, layout);
            return;
        }
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<uint8_t>((i * 7) ^ (i >> 11) ^ (i >> 5));
    }
    zk::ConstFrameView inView() const {
        return topDown ? zk::viewTopDown(in.data(), layout.width, layout.height,
                                         static_cast<ptrdiff_t>(layout.stride))
                       : zk::viewPacked(in.data(), layout);
    }
    zk::FrameView outView() {
        return topDown ? zk::viewTopDown(out.data(), layout.width, layout.height,
                                         static_cast<ptrdiff_t>(layout.stride))
                       : zk::viewPacked(out.data(), layout);
    }
};

// The copy-through of a frame, its rows split in slices over the executor as an
// effect's would be.
void copyInSlices(Frames& frames, zk::SliceExecutor& slices) {
    zk::copyFrameSliced(frames.inView(), frames.outView(), slices);
}

// Median time of one copy-through of a frame of this size on this many threads,
// measured once per size and thread count.
double copySeconds(Size size, int threads) {
    static std::map<std::tuple<int32_t, int32_t, int>, double> measured;
    const auto key = std::tuple{size.width, size.height, threads};
    if (auto it = measured.find(key); it != measured.end()) return it->second;
    Frames frames(size);
    const auto pool = zk::makeThreadPoolExecutor(threads);
    std::vector<double> times;
    for (int i = 0; i < 41; ++i) {
        const auto start = Clock::now();
        copyInSlices(frames, *pool);
        benchmark::DoNotOptimize(frames.out.data());
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + 20, times.end());
    return measured[key] = times[20];
}

void copyThrough(benchmark::State& state, Size size, int threads) {
    Frames frames(size);
    const auto pool = zk::makeThreadPoolExecutor(threads);
    for (auto _ : state) {
        copyInSlices(frames, *pool);
        benchmark::DoNotOptimize(frames.out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frames.layout.bytes) * 2);
}

// The memory floor of a feedback effect such as Dizzy, on one thread: two frames
// read (the input and the previous result) and two written (the next result and
// the output), every byte averaged with the one at the same place, so that only
// the traffic counts. In 32-byte steps as the effect's fastest rows take them
// (16-byte stores keep fewer lines in flight: about a fifth slower here).
// Counter: ratio_to_copy.
#if defined(__x86_64__)
ZK_AVX2
#endif
void averageInto(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict c,
                 uint8_t* __restrict d, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) c[i] = d[i] = uint8_t((a[i] + b[i] + 1) >> 1);
}

void feedbackFloor(benchmark::State& state, Size size) {
    Frames frames(size);
    std::vector<uint8_t> previous(frames.layout.bytes, 1), next(frames.layout.bytes);
    const auto start = Clock::now();
    for (auto _ : state) {
        averageInto(frames.in.data(), previous.data(), next.data(), frames.out.data(), next.size());
        benchmark::DoNotOptimize(frames.out.data());
        previous.swap(next);
    }
    const double perFrame =
        std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
    state.counters["ratio_to_copy"] = perFrame / copySeconds(size, 1);
}

struct EffectCase {
    const zk::EffectVariants* entry;
    size_t variant;
    Size size;
    bool heavy;
    bool area;
    int threads;
    Picture picture = Picture::pattern;
    bool topDown = false;
};

// Effects whose cost per frame follows a state they carry from frame to frame (Rain's
// weather cycle: still water at first, then more and more ripples) are timed over
// one fixed window of frames from the stream's start, whatever their speed and
// thread count, so that every variant and run is timed on the same frames: the
// frames before the window run untimed, and the stream restarts with the same
// seed when the window is used up.
struct FrameWindow {
    std::string_view effect;
    int32_t first;  // frames run before the window
    int32_t count;  // frames in the window
};
constexpr FrameWindow kFrameWindows[] = {{"rain", 300, 300}};

const FrameWindow* frameWindow(std::string_view effect) {
    for (const FrameWindow& w : kFrameWindows)
        if (w.effect == effect) return &w;
    return nullptr;
}

// Seconds per timed frame; the benchmark's time is the windows' time alone.
double windowedSeconds(benchmark::State& state, zk::Effect& effect, Frames& frames,
                       const FrameWindow& window) {
    int32_t left = 0;  // frames left in the current window
    bool streaming = false;
    double total = 0;
    for (auto _ : state) {
        if (left == 0) {
            if (streaming) effect.stopStreaming();
            streaming = true;
            if (effect.hasGenerator()) effect.seedGenerator(zk::kDefaultGeneratorSeed);
            effect.startStreaming();
            for (int32_t i = 0; i < window.first; ++i)
                effect.transform24(frames.inView(), frames.outView());
            left = window.count;
        }
        const auto start = Clock::now();
        effect.transform24(frames.inView(), frames.outView());
        benchmark::DoNotOptimize(frames.out.data());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        --left;
    }
    return total / static_cast<double>(state.iterations());
}

void effectFrame(benchmark::State& state, EffectCase c) {
    Frames frames(c.size, c.picture, c.topDown);
    auto effect = c.entry->make(c.variant);
    const auto pool = zk::makeThreadPoolExecutor(c.threads);
    effect->setSliceExecutor(pool.get());
    effect->connectInput(c.size.width, c.size.height);
    const zk::FilterDescriptor& d = c.entry->descriptor;
    if (c.heavy)
        for (const HeavySetting& s : kHeavySettings)
            if (s.effect == d.hostName) effect->put(d.findProperty(s.property), s.value);
    if (c.area) {
        effect->put(d.findProperty("EffectAreaEnabled"), 1);
        effect->put(d.findProperty("Right"), c.size.width * 3 / 4);
        effect->put(d.findProperty("Bottom"), c.size.height * 3 / 4);
        effect->put(d.findProperty("Left"), c.size.width / 4);
        effect->put(d.findProperty("Top"), c.size.height / 4);
    }
    const FrameWindow* window = frameWindow(d.hostName);
    double perFrame = 0;
    if (window != nullptr) {
        perFrame = windowedSeconds(state, *effect, frames, *window);
    } else {
        effect->startStreaming();
        // The first frame builds caches and state; it is not what a stream pays per frame.
        effect->transform24(frames.inView(), frames.outView());
        const auto start = Clock::now();
        for (auto _ : state) {
            effect->transform24(frames.inView(), frames.outView());
            benchmark::DoNotOptimize(frames.out.data());
        }
        perFrame = std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
    }
    // Against the copy-through on the same number of threads: where memory
    // bandwidth binds, that is the floor.
    state.counters["ratio_to_copy"] = perFrame / copySeconds(c.size, c.threads);
    state.counters["held_bytes_per_pixel"] =
        static_cast<double>(effect->heldBytes()) / (double(c.size.width) * c.size.height);
    effect->stopStreaming();
}

// A setting that shapes an effect's cached geometry and the two values it takes
// in turn. "Left" moves the effect area's left edge by one pixel; with `move`
// the right edge goes with it, moving the area without changing its size
// (named change:Move).
struct GeometryChange {
    std::string_view effect, property;
    int32_t first, second;
    bool area;
    bool move = false;
};
constexpr GeometryChange kGeometryChanges[] = {
    {"lens", "Refraction", 20, 21, false},  {"lens", "Left", 480, 481, true},
    {"maze", "Divisions", 8, 9, false},     {"maze", "Left", 480, 481, true},
    {"maze", "Left", 480, 481, true, true}, {"glasstile", "TileWidth", 20, 21, false},
    {"glasstile", "Left", 480, 481, true},
};

struct ChangeCase {
    const zk::EffectVariants* entry;
    size_t variant;
    GeometryChange change;
    Size size;
    int threads;
    int every = 1;  // frames per change
};

// Seconds per frame of `count` frames through `effect` with its settings left alone.
double unchangedSeconds(zk::Effect& effect, Frames& frames, int count) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        effect.transform24(frames.inView(), frames.outView());
        benchmark::DoNotOptimize(frames.out.data());
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / count;
}

void changingFrame(benchmark::State& state, ChangeCase c) {
    Frames frames(c.size);
    auto effect = c.entry->make(c.variant);
    const auto pool = zk::makeThreadPoolExecutor(c.threads);
    effect->setSliceExecutor(pool.get());
    effect->connectInput(c.size.width, c.size.height);
    const zk::FilterDescriptor& d = c.entry->descriptor;
    if (c.change.area) {
        effect->put(d.findProperty("EffectAreaEnabled"), 1);
        effect->put(d.findProperty("Right"), c.size.width * 3 / 4);
        effect->put(d.findProperty("Bottom"), c.size.height * 3 / 4);
        effect->put(d.findProperty("Top"), c.size.height / 4);
    }
    effect->put(d.findProperty(c.change.property), c.change.first);
    effect->startStreaming();
    effect->transform24(frames.inView(), frames.outView());
    const auto property = d.findProperty(c.change.property);
    const auto right = d.findProperty("Right");
    const int32_t rightFirst = c.size.width * 3 / 4;
    int64_t i = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        if (i++ % c.every == 0) {
            const int32_t value = ((i / c.every) & 1) ? c.change.second : c.change.first;
            // The right edge first when the area moves right: it never holds nothing.
            if (c.change.move) effect->put(right, rightFirst + value - c.change.first);
            effect->put(property, value);
        }
        effect->transform24(frames.inView(), frames.outView());
        benchmark::DoNotOptimize(frames.out.data());
    }
    const double perFrame =
        std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
    effect->put(property, c.change.first);
    if (c.change.move) effect->put(right, rightFirst);
    // The frames after a change that still build caches (a rebuilt map, the code
    // made from it over the frames after it) are not the unchanged cost.
    for (int i = 0; i < 40; ++i) effect->transform24(frames.inView(), frames.outView());
    const double unchanged = unchangedSeconds(*effect, frames, 20);
    state.counters["ratio_to_unchanged"] = perFrame / unchanged;
    effect->stopStreaming();
}

std::string sizeName(Size s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// One thread, two and every thread of the machine, each once (a machine of one or
// two threads would otherwise register a case twice under one name).
std::vector<int> threadCounts(bool withTwo = true) {
    std::vector<int> counts{1};
    for (const int n : {withTwo ? 2 : 1, zk::hardwareThreads()})
        if (n > counts.back()) counts.push_back(n);
    return counts;
}

// Windowed effects report the time of their windows' frames alone.
void timeFrames(benchmark::internal::Benchmark* bench, const zk::EffectVariants& entry) {
    if (frameWindow(entry.descriptor.hostName) != nullptr)
        bench->UseManualTime();
    else
        bench->UseRealTime();
}

const bool registered = [] {
    for (const Size size : kSizes)
        for (const int threads : threadCounts())
            benchmark::RegisterBenchmark(
                ("copy/" + sizeName(size) + "/threads:" + std::to_string(threads)).c_str(),
                copyThrough, size, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    if ((zk::detectedCpuFeatures() & zk::kCpuAvx2) != 0)
        for (const Size size : kSizes)
            benchmark::RegisterBenchmark(
                ("floor/feedback/" + sizeName(size) + "/threads:1").c_str(), feedbackFloor, size)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    for (const zk::EffectVariants& entry : zk::effectVariants()) {
        const auto variants = entry.variants();
        for (size_t v = 0; v < variants.size(); ++v) {
            if (!zk::machineRuns(variants[v])) continue;
            for (const bool area : {false, true})
                for (const bool heavy : {false, true})
                    for (const Size size : kSizes)
                        for (const int threads : threadCounts()) {
                            const std::string name =
                                std::string(entry.descriptor.hostName) + "/" +
                                std::string(variants[v].name) + (area ? "/area" : "/whole") +
                                (heavy ? "/heavy/" : "/default/") + sizeName(size) +
                                "/threads:" + std::to_string(threads);
                            auto* bench = benchmark::RegisterBenchmark(
                                              name.c_str(), effectFrame,
                                              EffectCase{&entry, v, size, heavy, area, threads})
                                              ->Unit(benchmark::kMillisecond);
                            timeFrames(bench, entry);
                        }
        }
    }
    // The natural picture and top-down rows, at 1920x1080: every variant, whole frame.
    for (const zk::EffectVariants& entry : zk::effectVariants()) {
        const auto variants = entry.variants();
        for (size_t v = 0; v < variants.size(); ++v) {
            if (!zk::machineRuns(variants[v])) continue;
            for (const auto& [picture, topDown, what] :
                 {std::tuple{Picture::natural, false, "natural"},
                  std::tuple{Picture::pattern, true, "topdown"}})
                for (const bool heavy : {false, true})
                    for (const int threads : threadCounts(false)) {
                        const Size size{1920, 1080};
                        const std::string name = std::string(entry.descriptor.hostName) + "/" +
                                                 std::string(variants[v].name) + "/whole" +
                                                 (heavy ? "/heavy/" : "/default/") + what + "/" +
                                                 sizeName(size) +
                                                 "/threads:" + std::to_string(threads);
                        auto* bench =
                            benchmark::RegisterBenchmark(name.c_str(), effectFrame,
                                                         EffectCase{&entry, v, size, heavy, false,
                                                                    threads, picture, topDown})
                                ->Unit(benchmark::kMillisecond);
                        timeFrames(bench, entry);
                    }
        }
    }
    for (const zk::EffectVariants& entry : zk::effectVariants()) {
        const auto variants = entry.variants();
        for (const GeometryChange& change : kGeometryChanges) {
            if (change.effect != entry.descriptor.hostName) continue;
            // The reference keeps no geometry: every frame costs the same.
            for (size_t v = 1; v < variants.size(); ++v) {
                if (!zk::machineRuns(variants[v])) continue;
                for (const int every : {1, 2})
                    for (const int threads : threadCounts()) {
                        const Size size{1920, 1080};
                        const std::string name =
                            std::string(entry.descriptor.hostName) + "/" +
                            std::string(variants[v].name) +
                            (every == 1 ? "/change:" : "/change-every-2nd:") +
                            std::string(change.move ? "Move" : change.property) + "/" +
                            sizeName(size) + "/threads:" + std::to_string(threads);
                        benchmark::RegisterBenchmark(
                            name.c_str(), changingFrame,
                            ChangeCase{&entry, v, change, size, threads, every})
                            ->Unit(benchmark::kMillisecond)
                            ->UseRealTime();
                    }
            }
        }
    }
    return true;
}();

}  // namespace
