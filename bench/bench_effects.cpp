// Cost of one frame through each effect, next to the copy-through of the same frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "effects/catalog.h"
#include "framework/frame.h"

namespace {

void copyThrough(benchmark::State& state) {
    const auto layout = *zk::makeFrameLayout(state.range(0), state.range(1), 24).layout;
    std::vector<uint8_t> in(layout.bytes, 7), out(layout.bytes);
    for (auto _ : state) {
        zk::copyFrame(zk::viewPacked(in.data(), layout), zk::viewPacked(out.data(), layout));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(copyThrough)->Args({640, 480})->Args({1920, 1080});

void effectFrame(benchmark::State& state, const zk::EffectEntry* entry) {
    const auto layout = *zk::makeFrameLayout(state.range(0), state.range(1), 24).layout;
    std::vector<uint8_t> in(layout.bytes), out(layout.bytes);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    auto effect = entry->create();
    effect->connectInput(layout.width, layout.height);
    effect->startStreaming();
    for (auto _ : state) {
        effect->transform24(zk::viewPacked(in.data(), layout), zk::viewPacked(out.data(), layout));
        benchmark::DoNotOptimize(out.data());
    }
    effect->stopStreaming();
}

const bool registered = [] {
    for (const zk::EffectEntry& entry : zk::effectCatalog())
        benchmark::RegisterBenchmark(std::string(entry.descriptor.cliName).c_str(), effectFrame,
                                     &entry)
            ->Args({640, 480})
            ->Args({1920, 1080});
    return true;
}();

}  // namespace
