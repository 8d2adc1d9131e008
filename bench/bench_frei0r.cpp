// frei0r's frame conversions at 1920 × 1080 as a plugin makes them: the
// top-down BGRA input packed into a bottom-up 24-bit frame (in the output
// frame's memory) and the filter's 24-bit output widened into the output
// frame, next to the copy-through of the BGRA frame (what a frei0r plugin that
// changes nothing pays). Counter ratio_to_copy: conversion pair time / copy
// time, measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "core/frame.h"
#include "hosts/frei0r/bgra_frames.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

struct Frames {
    zk::FrameLayout layout = *zk::makeFrameLayout(kWidth, kHeight, 24).layout;
    std::vector<uint8_t> in = std::vector<uint8_t>(size_t{kWidth} * kHeight * 4);
    std::vector<uint8_t> out = std::vector<uint8_t>(in.size());
    std::vector<uint8_t> bgr = std::vector<uint8_t>(layout.bytes);
    // Opaque, as FFmpeg hands frames over.
    Frames() {
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = i % 4 == 3 ? 0xFF : static_cast<uint8_t>((i * 7) ^ (i >> 11) ^ (i >> 5));
    }
    zk::FrameView bgrView() { return zk::viewPacked(bgr.data(), layout); }
};

void copyThroughOnce(Frames& f) {
    std::memcpy(f.out.data(), f.in.data(), f.in.size());
    benchmark::DoNotOptimize(f.out.data());
}

// The pair of a frei0r update: input packed, output (in the frame's memory) widened.
template <bool Plain>
void conversionsOnce(Frames& f) {
    const zk::FrameView packedInput = zk::viewPacked(f.out.data(), f.layout);
    if constexpr (Plain) {
        zk::frei0r::packBgraPlain(f.in.data(), packedInput);
        zk::frei0r::unpackToBgraPlain(f.bgrView(), nullptr, f.out.data());
    } else {
        zk::frei0r::packBgra(f.in.data(), packedInput);
        zk::frei0r::unpackToBgra(f.bgrView(), nullptr, f.out.data());
    }
    benchmark::DoNotOptimize(f.bgr.data());
    benchmark::DoNotOptimize(f.out.data());
}

double copySeconds() {
    static const double seconds = [] {
        Frames f;
        std::vector<double> times;
        for (int i = 0; i < 41; ++i) {
            const auto start = Clock::now();
            copyThroughOnce(f);
            times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        std::nth_element(times.begin(), times.begin() + 20, times.end());
        return times[20];
    }();
    return seconds;
}

void copyThrough(benchmark::State& state) {
    Frames f;
    for (auto _ : state) copyThroughOnce(f);
}

template <bool Plain>
void conversions(benchmark::State& state) {
    Frames f;
    conversionsOnce<Plain>(f);
    const auto start = Clock::now();
    for (auto _ : state) conversionsOnce<Plain>(f);
    const double perFrame =
        std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
    state.counters["ratio_to_copy"] = perFrame / copySeconds();
}

BENCHMARK(copyThrough)->Name("frei0r/copy/1920x1080")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(conversions<false>)
    ->Name("frei0r/conversions/1920x1080")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(conversions<true>)
    ->Name("frei0r/conversions_plain/1920x1080")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
