#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "effects/aging/aging_effect.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

using test::TestFrame;

struct MovieColorsCandidate {
    const char* name;
    MovieColorsKernel kernel;
};

// Every faster movie-colours kernel gives the reference's bytes and leaves the
// generator where the reference leaves it, on random frames, regions and modes.
TEST(AgingKernels, FastMovieColoursEqualTheReference) {
    const MovieColorsCandidate candidates[] = {
        {"batched", agingMovieColorsBatched()},
        {"sse4.1", agingMovieColorsSse41()},
        {"selected", agingKernels().movieColors},
    };
    const int32_t modes[] = {kColorAll, kColorCh1, kColorCh2, kColorCh3, kColorLuminance};
    std::mt19937 rng(77);
    const auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    for (const MovieColorsCandidate& c : candidates) {
        SCOPED_TRACE(c.name);
        if (!c.kernel) continue;  // not supported here
        for (int run = 0; run < 200; ++run) {
            const int32_t W = pick(1, 150), H = pick(1, 40);  // rows shorter and longer than 16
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
            c.kernel(regionOf(std::as_const(in).view()), regionOf(fast.view()), mode, b);
            ASSERT_TRUE(fast.guardsIntact());
            ASSERT_EQ(test::firstDifference(ref, fast), -1)
                << W << "x" << H << " region " << r.x0 << "," << r.y0 << " " << r.width << "x"
                << r.height << " mode " << mode;
            ASSERT_EQ(a.state, b.state);
        }
    }
}

// The whole effect with the selected kernels against the reference table, over
// frames where every pass runs.
TEST(AgingKernels, SelectedKernelsGiveTheReferenceFrames) {
    for (bool area : {false, true}) {
        AgingEffect ref(agingReferenceKernels()), fast(agingKernels());
        for (AgingEffect* e : {&ref, &fast}) {
            e->connectInput(203, 77);
            e->put(kAgingMaximumScratches, 30);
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
            ASSERT_EQ(test::firstDifference(a, b), -1) << "frame " << f << " area " << area;
        }
        EXPECT_EQ(ref.generatorState(), fast.generatorState());
    }
}

}  // namespace
}  // namespace zk
