// Every Maze kernel gives the reference's bytes on random frames, areas and
// settings, at several thread counts, including when the cache is reused and
// when the geometry changes between frames.
#include "effects/maze/maze_kernels.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/kernel_variants.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

using test::TestFrame;

constexpr uint8_t kFewValues[] = {0, 1, 128, 254, 255};

TEST(MazeKernels, EqualTheReferenceOnRandomCases) {
    std::mt19937 rng(20261222);
    const auto pool2 = makeThreadPoolExecutor(2);
    const auto poolMany = makeThreadPoolExecutor(8);
    SliceExecutor* executors[] = {&serialExecutor(), pool2.get(), poolMany.get()};
    for (int round = 0; round < 60; ++round) {
        // Every tenth frame is wide: rows of many chunks and wedge borders.
        const bool wide = round % 10 == 9;
        const int32_t w = std::uniform_int_distribution<int32_t>(1, wide ? 700 : 70)(rng);
        const int32_t h = std::uniform_int_distribution<int32_t>(1, wide ? 30 : 50)(rng);
        const MazeParams params{std::uniform_int_distribution<int32_t>(-70, 70)(rng),
                                (rng() & 1) != 0};
        const int32_t l = std::uniform_int_distribution<int32_t>(0, w - 1)(rng);
        const int32_t t = std::uniform_int_distribution<int32_t>(0, h - 1)(rng);
        const AreaRect area{l, t, std::uniform_int_distribution<int32_t>(1, w - l)(rng),
                            std::uniform_int_distribution<int32_t>(1, h - t)(rng)};
        const bool useArea = (rng() & 1) != 0;
        // Half of the cases see the buffers top-down, through a negative stride.
        const bool topDown = (rng() & 1) != 0;
        const auto viewOf = [&](TestFrame& f) {
            return topDown ? viewTopDown(f.data(), w, h, f.view().stride) : f.view();
        };
        TestFrame in(w, h), expected(w, h);
        in.fillRandom(rng());
        // A third of the frames hold few values, so that many samples equal their pixel.
        if (round % 3 == 0)
            for (size_t i = 0; i < in.bytes(); ++i) in.data()[i] = kFewValues[in.data()[i] % 5];
        expected.fill(0);
        MazeMap refMap;
        MazeContext refContext{serialExecutor(), refMap};
        if (useArea)
            mazeReferenceKernels().effectArea(viewOf(in), viewOf(expected), area, params,
                                              refContext);
        else
            mazeReferenceKernels().wholeFrame(viewOf(in), viewOf(expected), 0, w, 0, h, params,
                                              refContext);
        for (const KernelVariant<MazeKernels>& c : test::runnableVariants(mazeKernelVariants())) {
            if (c.info.name == "reference") continue;
            MazeMap cache;
            for (SliceExecutor* executor : executors) {
                MazeContext context{*executor, cache};
                for (int frame = 0; frame < 2; ++frame) {  // second frame reuses the cache
                    TestFrame out(w, h);
                    out.fill(0);
                    if (useArea)
                        c.table.effectArea(viewOf(in), viewOf(out), area, params, context);
                    else
                        c.table.wholeFrame(viewOf(in), viewOf(out), 0, w, 0, h, params, context);
                    ASSERT_EQ(test::firstDifference(out, expected), -1)
                        << c.info.name << " " << w << "x" << h << " D=" << params.divisions
                        << " area=" << useArea << " topDown=" << topDown
                        << " threads=" << executor->threadCount();
                    ASSERT_TRUE(out.guardsIntact());
                }
            }
        }
    }
}

// One cache through areas that move, keep or change their size and settings,
// frame after frame: each frame equals the reference's.
TEST(MazeKernels, EqualTheReferenceAsTheAreaMoves) {
    constexpr int32_t w = 61, h = 37;
    struct Step {
        AreaRect area;
        int32_t divisions;
    };
    const Step steps[] = {{{3, 2, 30, 20}, 8},   {{4, 2, 30, 20}, 8},   {{0, 9, 30, 20}, 8},
                          {{31, 17, 30, 20}, 8}, {{31, 17, 30, 20}, 5}, {{30, 16, 30, 20}, 5},
                          {{30, 16, 31, 20}, 5}, {{2, 0, 31, 20}, 5}};
    TestFrame in(w, h);
    in.fillRandom(26);
    for (const bool topDown : {false, true}) {
        const auto viewOf = [&](TestFrame& f) {
            return topDown ? viewTopDown(f.data(), w, h, f.view().stride) : f.view();
        };
        for (const KernelVariant<MazeKernels>& c : test::runnableVariants(mazeKernelVariants())) {
            MazeMap cache;
            MazeContext context{serialExecutor(), cache};
            for (const Step& step : steps) {
                const MazeParams params{step.divisions, true};
                TestFrame expected(w, h), out(w, h);
                MazeMap refMap;
                MazeContext refContext{serialExecutor(), refMap};
                mazeReferenceKernels().effectArea(viewOf(in), viewOf(expected), step.area, params,
                                                  refContext);
                c.table.effectArea(viewOf(in), viewOf(out), step.area, params, context);
                ASSERT_EQ(test::firstDifference(out, expected), -1)
                    << c.info.name << " area " << step.area.x0 << "," << step.area.y0 << " "
                    << step.area.width << "x" << step.area.height << " topDown=" << topDown;
            }
        }
    }
}

}  // namespace
}  // namespace zk
