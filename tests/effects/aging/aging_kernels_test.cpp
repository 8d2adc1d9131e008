#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "effects/aging/aging_effect.h"
#include "tests/support/kernel_variants.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

using test::TestFrame;

// Every faster movie-colours kernel gives the reference's bytes and leaves the
// generator where the reference leaves it, on random frames, regions and modes.
TEST(AgingKernels, FastMovieColoursEqualTheReference) {
    const int32_t modes[] = {kColorAll, kColorCh1, kColorCh2, kColorCh3, kColorLuminance};
    std::mt19937 rng(77);
    const auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    test::forEachFastVariant(agingKernelVariants(), [&](const AgingKernels& k) {
        for (int run = 0; run < 200; ++run) {
            const int32_t W = pick(1, 150), H = pick(1, 40);  // rows shorter and longer than 32
            const int32_t x0 = pick(0, W - 1), y0 = pick(0, H - 1);
            const AreaRect r{x0, y0, pick(1, W - x0), pick(1, H - y0)};
            const int32_t mode = modes[pick(0, 4)];
            const uint32_t seed = static_cast<uint32_t>(rng());
            TestFrame in(W, H), ref(W, H), fast(W, H);
            in.fillRandom(static_cast<uint32_t>(run));
            ref.fillRandom(9);
            fast.fillRandom(9);
            const auto regionOf = [&](auto frame) {
                return BasicAgingRegion<std::remove_pointer_t<decltype(frame.base)>>{
                    frame.pixel(r.x0, r.y0), frame.stride, r.width, r.height};
            };
            AgingGenerator a{seed}, b{seed};
            agingReferenceKernels().movieColors(regionOf(std::as_const(in).view()),
                                                regionOf(ref.view()), mode, a);
            k.movieColors(regionOf(std::as_const(in).view()), regionOf(fast.view()), mode, b);
            ASSERT_TRUE(fast.guardsIntact());
            ASSERT_EQ(test::firstDifference(ref, fast), -1)
                << W << "x" << H << " region " << r.x0 << "," << r.y0 << " " << r.width << "x"
                << r.height << " mode " << mode;
            ASSERT_EQ(a.state, b.state);
        }
    });
}

// n draws at once equal n single draws, for short and long jumps; the full period
// of 2^32 draws brings every state back.
TEST(AgingGeneratorJump, EqualsSingleDraws) {
    for (const uint32_t seed : {0u, 1u, 0x9E3779B9u, 0xFFFFFFFFu}) {
        AgingGenerator g{seed};
        uint64_t drawn = 0;
        for (const uint64_t n : {0ull, 1ull, 2ull, 3ull, 7ull, 8ull, 64ull, 1000ull, 123457ull,
                                 2073600ull, 8294400ull}) {
            while (drawn < n) {
                g.draw();
                ++drawn;
            }
            EXPECT_EQ(agingJump(n).apply(seed), g.state) << "seed " << seed << " n " << n;
        }
        EXPECT_EQ(agingJump(uint64_t{1} << 32).apply(seed), seed);
        EXPECT_EQ(agingJump((uint64_t{1} << 32) + 1000).apply(seed), agingJump(1000).apply(seed));
        EXPECT_EQ(agingJump(~uint64_t{0}).apply(agingJump(1).apply(seed)), seed);
    }
}

// The frame start in slices gives the reference's bytes (copy outside the region,
// fill bytes included, movie colours inside) and leaves the generator in the state
// of the serial run, with every movie-colours kernel, at 1, 2 and many threads.
TEST(AgingKernels, SlicedFrameStartEqualsTheReference) {
    std::vector<MovieColorsKernel> rowKernels;
    for (const KernelVariant<AgingKernels>& v : agingKernelVariants().all())
        if (machineRuns(v.info)) rowKernels.push_back(v.table.movieColors);
    const auto pool2 = makeThreadPoolExecutor(2);
    const auto poolMany = makeThreadPoolExecutor(8);
    SliceExecutor* executors[] = {&serialExecutor(), pool2.get(), poolMany.get()};
    std::mt19937 rng(4711);
    const auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    for (int run = 0; run < 120; ++run) {
        const int32_t W = pick(1, 90), H = pick(1, 60);
        const int32_t x0 = pick(0, W - 1), y0 = pick(0, H - 1);
        // Now and then an empty region or colours off: only the copy.
        const AreaRect region =
            pick(0, 9) == 0 ? AreaRect{} : AreaRect{x0, y0, pick(1, W - x0), pick(1, H - y0)};
        const int32_t mode = pick(0, 9) == 0 ? 0 : 1 << pick(0, 4);
        const uint32_t seed = static_cast<uint32_t>(rng());
        // Half of the cases see the buffers top-down, through a negative stride.
        const bool topDown = (rng() & 1) != 0;
        TestFrame in(W, H), ref(W, H);
        in.fillRandom(static_cast<uint32_t>(run));
        const auto viewOf = [&](TestFrame& f) {
            return topDown ? viewTopDown(f.data(), W, H, f.view().stride) : f.view();
        };
        ref.fill(3);
        AgingGenerator expected{seed};
        agingReferenceKernels().frameStart(viewOf(in), viewOf(ref), region, mode,
                                           agingReferenceKernels().movieColors, expected,
                                           serialExecutor());
        for (const MovieColorsKernel rows : rowKernels) {
            for (SliceExecutor* executor : executors) {
                TestFrame out(W, H);
                out.fill(4);
                AgingGenerator g{seed};
                agingFrameStartSliced()(viewOf(in), viewOf(out), region, mode, rows, g, *executor);
                ASSERT_TRUE(out.guardsIntact());
                ASSERT_EQ(test::firstDifference(ref, out), -1)
                    << W << "x" << H << " region " << region.x0 << "," << region.y0 << " "
                    << region.width << "x" << region.height << " mode " << mode << " threads "
                    << executor->threadCount();
                ASSERT_EQ(g.state, expected.state) << "threads " << executor->threadCount();
            }
        }
    }
}

// The scratch pass with its painting in slices gives the plain pass's bytes, slots
// and draws frame after frame: narrow regions make scratches share columns and
// paint pixels twice, short and long runs, at 1, 2 and many threads.
TEST(AgingKernels, SlicedScratchesEqualTheReference) {
    const auto pool2 = makeThreadPoolExecutor(2);
    const auto poolMany = makeThreadPoolExecutor(8);
    SliceExecutor* executors[] = {&serialExecutor(), pool2.get(), poolMany.get()};
    std::mt19937 rng(9001);
    const auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    for (int run = 0; run < 40; ++run) {
        const int32_t W = pick(1, 40), H = pick(1, 400);  // long runs: painted in slices
        const ScratchParams params{pick(0, 100), pick(0, 4) == 0 ? pick(-3, 3) : pick(1, H + 5)};
        AgingState ref;
        ref.generator.state = static_cast<uint32_t>(rng());
        std::vector<AgingState> fast(std::size(executors), ref);
        TestFrame a(W, H);
        a.fillRandom(static_cast<uint32_t>(run));
        std::vector<TestFrame> b(std::size(executors), a);
        const auto regionOf = [&](TestFrame& f) {
            return AgingRegion{f.pixel(0, 0), f.view().stride, W, H};
        };
        for (int frame = 0; frame < 30; ++frame) {
            agingReferenceKernels().scratches(regionOf(a), params, ref, serialExecutor());
            for (size_t k = 0; k < std::size(executors); ++k) {
                agingScratchesSliced()(regionOf(b[k]), params, fast[k], *executors[k]);
                ASSERT_EQ(test::firstDifference(a, b[k]), -1)
                    << W << "x" << H << " scratches " << params.maximumScratches << " length "
                    << params.runLength << " frame " << frame << " executor " << k;
                ASSERT_EQ(fast[k].generator.state, ref.generator.state);
                ASSERT_EQ(fast[k].scratches, ref.scratches);
            }
        }
    }
}

// The pits and dust passes with their walks planned serially and painted in
// parallel give the plain passes' bytes, draws and burst counters frame after
// frame: every mode and colour type, counts below and above the parallel minimum
// and above one batch (a large density unit), regions so small that most walks
// meet an edge, and a direction table with longer steps, at 1, 2 and many threads.
TEST(AgingKernels, SlicedDustAndPitsEqualTheReference) {
    const auto pool2 = makeThreadPoolExecutor(2);
    const auto poolMany = makeThreadPoolExecutor(8);
    SliceExecutor* executors[] = {&serialExecutor(), pool2.get(), poolMany.get()};
    std::mt19937 rng(31337);
    const auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    const int32_t colorTypes[] = {kNoiseRandom, kNoiseOriginal, kNoiseCustom};
    for (int run = 0; run < 60; ++run) {
        const int32_t W = pick(2, run % 3 == 0 ? 12 : 300), H = pick(2, run % 3 == 0 ? 12 : 200);
        AgingState ref;
        ref.generator.state = static_cast<uint32_t>(rng());
        ref.densityUnit = run % 5 == 0 ? pick(200, 300) : pick(1, 20);
        if (run % 4 == 0)
            for (DirectionStep& s : ref.directions) s = {pick(-3, 3), pick(-3, 3)};
        std::vector<AgingState> fast(std::size(executors), ref);
        TestFrame a(W, H);
        a.fillRandom(static_cast<uint32_t>(run));
        std::vector<TestFrame> b(std::size(executors), a);
        const auto regionOf = [&](TestFrame& f) {
            return AgingRegion{f.pixel(0, 0), f.view().stride, W, H};
        };
        for (int frame = 0; frame < 12; ++frame) {
            const auto params = [&] {
                return NoiseParams{pick(0, 2) == 0, pick(0, 1) == 1,        pick(0, 1) == 1,
                                   pick(0, 100),    colorTypes[pick(0, 2)], pick(0, 0xFFFFFF)};
            };
            const NoiseParams pits = params(), dust = params();
            agingReferenceKernels().pits(regionOf(a), pits, ref, serialExecutor());
            agingReferenceKernels().dust(regionOf(a), dust, ref, serialExecutor());
            for (size_t k = 0; k < std::size(executors); ++k) {
                agingPitsSliced()(regionOf(b[k]), pits, fast[k], *executors[k]);
                agingDustSliced()(regionOf(b[k]), dust, fast[k], *executors[k]);
                ASSERT_EQ(test::firstDifference(a, b[k]), -1)
                    << W << "x" << H << " unit " << ref.densityUnit << " frame " << frame
                    << " executor " << k;
                ASSERT_TRUE(b[k].guardsIntact());
                ASSERT_EQ(fast[k].generator.state, ref.generator.state);
                ASSERT_EQ(fast[k].dustBurst, ref.dustBurst);
                ASSERT_EQ(fast[k].pitsBurst, ref.pitsBurst);
            }
        }
    }
}

// The frame with the plans made beside the frame start gives the passes-in-order
// frame: bytes, draws, slots and counters, frame after frame, for random passes and
// regions, density units large enough for more than one batch of pits or specks,
// with the sliced frame start (the plans run in its slices) and the plain one (it
// makes no run: the plans run after it), at 1, 2 and many threads.
TEST(AgingKernels, OverlappedFrameEqualsThePassesInOrder) {
    const auto pool2 = makeThreadPoolExecutor(2);
    const auto poolMany = makeThreadPoolExecutor(8);
    SliceExecutor* executors[] = {&serialExecutor(), pool2.get(), poolMany.get()};
    AgingKernels plainStart = agingKernelVariants().all().back().table;
    plainStart.frameStart = agingReferenceKernels().frameStart;
    const AgingKernels* tables[] = {&agingKernelVariants().all().back().table, &plainStart};
    std::mt19937 rng(2718);
    const auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    const auto noise = [&] {
        return NoiseParams{pick(0, 1) == 0, pick(0, 1) == 1,       pick(0, 1) == 1,
                           pick(0, 100),    1 << (pick(0, 2) & 3), pick(0, 0xFFFFFF)};
    };
    for (int run = 0; run < 24; ++run) {
        const int32_t W = pick(2, 220), H = pick(2, 120);
        const int32_t x0 = pick(0, W - 1), y0 = pick(0, H - 1);
        const AreaRect region = pick(0, 3) == 0
                                    ? AreaRect{0, 0, W, H}
                                    : AreaRect{x0, y0, pick(1, W - x0), pick(1, H - y0)};
        AgingState ref;
        ref.generator.state = static_cast<uint32_t>(rng());
        ref.densityUnit = run % 3 == 0 ? pick(260, 300) : pick(1, 20);
        TestFrame in(W, H), a(W, H);
        for (const AgingKernels* table : tables) {
            std::vector<AgingState> fast(std::size(executors), ref);
            AgingState expected = ref;
            for (int frame = 0; frame < 8; ++frame) {
                in.fillRandom(static_cast<uint32_t>(run * 100 + frame));
                AgingPasses passes;
                passes.mode = pick(0, 5) == 0 ? 0 : 1 << pick(0, 4);
                if (pick(0, 3) != 0) passes.scratches = ScratchParams{pick(0, 100), pick(1, H)};
                if (pick(0, 3) != 0) passes.pits = noise();
                if (pick(0, 3) != 0) passes.dust = noise();
                agingReferenceKernels().frame(in.view(), a.view(), region, passes,
                                              agingReferenceKernels(), expected, serialExecutor());
                for (size_t k = 0; k < std::size(executors); ++k) {
                    TestFrame b(W, H);
                    agingFrameOverlapped()(in.view(), b.view(), region, passes, *table, fast[k],
                                           *executors[k]);
                    ASSERT_EQ(test::firstDifference(a, b), -1)
                        << W << "x" << H << " unit " << ref.densityUnit << " frame " << frame
                        << " executor " << k;
                    ASSERT_EQ(fast[k].generator.state, expected.generator.state);
                    ASSERT_EQ(fast[k].scratches, expected.scratches);
                    ASSERT_EQ(fast[k].dustBurst, expected.dustBurst);
                    ASSERT_EQ(fast[k].pitsBurst, expected.pitsBurst);
                }
            }
        }
    }
}

// The whole effect with every variant against the reference table, over frames
// where every pass runs, on two threads (bands) and on many (overlapped plans);
// the heavy settings paint a thousand pits and specks and a hundred scratches.
TEST(AgingKernels, EveryVariantGivesTheReferenceFrames) {
    const auto pool2 = makeThreadPoolExecutor(2);
    const auto pool8 = makeThreadPoolExecutor(8);
    const std::vector<std::pair<int, int32_t>> heavy = {
        {kAgingMaximumScratches, 100}, {kAgingRandomDust, 0},    {kAgingRandomDustDensity, 0},
        {kAgingDustDensity, 100},      {kAgingAlwaysAddDust, 1}, {kAgingRandomPits, 0},
        {kAgingRandomPitsDensity, 0},  {kAgingPitsDensity, 100}, {kAgingAlwaysAddPits, 1}};
    test::forEachFastVariant(agingKernelVariants(), [&](const AgingKernels& k) {
        for (SliceExecutor* pool : {pool2.get(), pool8.get()})
            for (bool heavySettings : {false, true})
                for (bool area : {false, true}) {
                    AgingEffect ref(agingReferenceKernels()), fast(k);
                    fast.setSliceExecutor(pool);
                    for (AgingEffect* e : {&ref, &fast}) {
                        e->connectInput(203, 77);
                        e->put(kAgingMaximumScratches, 30);
                        if (heavySettings)
                            for (const auto& [field, value] : heavy) e->put(field, value);
                        e->put(kAgingEffectAreaEnabled, area);
                        e->put(kAgingRight, 190);
                        e->put(kAgingBottom, 70);
                        e->put(kAgingLeft, 3);
                        e->put(kAgingTop, 11);
                        e->seedGenerator(4242);
                        e->startStreaming();
                    }
                    TestFrame in(203, 77), a(203, 77), b(203, 77);
                    for (int f = 0; f < 40; ++f) {
                        in.fillRandom(static_cast<uint32_t>(f));
                        const int32_t mode = 1 << (f % 5);
                        ref.put(kAgingMovieColors, mode);
                        fast.put(kAgingMovieColors, mode);
                        ref.transform24(in.view(), a.view());
                        fast.transform24(in.view(), b.view());
                        ASSERT_EQ(test::firstDifference(a, b), -1)
                            << "frame " << f << " area " << area << " heavy " << heavySettings
                            << " threads " << pool->threadCount();
                    }
                    EXPECT_EQ(ref.generatorState(), fast.generatorState());
                    EXPECT_EQ(ref.state().scratches, fast.state().scratches);
                    EXPECT_EQ(ref.state().dustBurst, fast.state().dustBurst);
                    EXPECT_EQ(ref.state().pitsBurst, fast.state().pitsBurst);
                }
    });
}

// A top-down frame (negative stride, as decoded images come) gets the picture of
// the same frame bottom-up, frame after frame, whole and in an area, with the
// bands on one and two threads.
TEST(AgingKernels, TopDownFramesGetTheSamePictures) {
    const auto pool2 = makeThreadPoolExecutor(2);
    const int32_t w = 97, h = 61;
    test::forEachFastVariant(agingKernelVariants(), [&](const AgingKernels& k) {
        for (SliceExecutor* pool : {&serialExecutor(), pool2.get()})
            for (const bool area : {false, true}) {
                AgingEffect up(k), down(k);
                for (AgingEffect* e : {&up, &down}) {
                    e->setSliceExecutor(pool);
                    e->connectInput(w, h);
                    e->put(kAgingMaximumScratches, 100);
                    e->put(kAgingRandomDust, 0);
                    e->put(kAgingAlwaysAddDust, 1);
                    e->put(kAgingEffectAreaEnabled, area);
                    e->put(kAgingRight, 90);
                    e->put(kAgingBottom, 50);
                    e->put(kAgingLeft, 5);
                    e->put(kAgingTop, 3);
                    e->seedGenerator(99);
                    e->startStreaming();
                }
                TestFrame in(w, h), out(w, h);
                const size_t stride = in.layout().stride;
                std::vector<uint8_t> flippedIn(in.bytes()), flippedOut(in.bytes());
                for (int f = 0; f < 6; ++f) {
                    in.fillRandom(static_cast<uint32_t>(f));
                    for (int32_t y = 0; y < h; ++y)
                        std::memcpy(&flippedIn[(h - 1 - y) * stride], in.view().row(y), stride);
                    up.transform24(in.view(), out.view());
                    down.transform24(viewTopDown(flippedIn.data(), w, h, ptrdiff_t(stride)),
                                     viewTopDown(flippedOut.data(), w, h, ptrdiff_t(stride)));
                    for (int32_t y = 0; y < h; ++y)
                        ASSERT_EQ(0, std::memcmp(&flippedOut[(h - 1 - y) * stride],
                                                 out.view().row(y), size_t(w) * 3))
                            << "frame " << f << " row " << y << " area " << area << " threads "
                            << pool->threadCount();
                }
            }
    });
}

}  // namespace
}  // namespace zk
