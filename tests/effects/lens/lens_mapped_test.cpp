// The source-map kernels against the reference, and when the map is rebuilt.
#include <gtest/gtest.h>

#include <random>

#include "effects/lens/lens_effect.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

using test::TestFrame;

TEST(LensMapped, EqualsTheReferenceOnRandomFramesAreasAndSettings) {
    std::mt19937 rng(20240611);
    const auto draw = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    // One mapped filter across all frames, so that the map is both reused and rebuilt.
    LensEffect mapped(lensMappedKernels());
    for (int i = 0; i < 300; ++i) {
        const int32_t w = draw(1, 90), h = draw(1, 70);
        LensEffect reference(lensReferenceKernels());
        const int32_t refraction = draw(0, 7) == 0 ? draw(-50, 400) : draw(10, 160);
        const int32_t values[] = {1, draw(0, 1), draw(0, 1), draw(-2, w), draw(-2, h),
                                  draw(0, w + 2), draw(0, h + 2), refraction};
        for (Effect* e : {static_cast<Effect*>(&mapped), static_cast<Effect*>(&reference)}) {
            e->connectInput(w, h);
            for (int f = 0; f < 8; ++f) e->store(f, values[f]);
        }
        TestFrame in(w, h), a(w, h), b(w, h);
        in.fillRandom(uint32_t(i));
        a.fill(1);
        b.fill(2);
        mapped.transform24(in.view(), a.view());
        reference.transform24(in.view(), b.view());
        ASSERT_EQ(test::firstDifference(a, b), -1)
            << "frame " << i << ": " << w << "x" << h << " refraction " << refraction;
        ASSERT_TRUE(a.guardsIntact());
    }
}

TEST(LensMapped, MapIsRebuiltOnlyWhenItsGeometryChanges) {
    LensEffect lens;
    lens.connectInput(40, 30);
    TestFrame in(40, 30), out(40, 30);
    in.fillRandom(1);
    const auto run = [&] { lens.transform24(in.view(), out.view()); };
    run();
    run();
    EXPECT_EQ(lens.sourceMap().builds(), 1u);
    lens.put(kLensKeepOriginalSurroundings, 0);  // does not enter the map
    run();
    EXPECT_EQ(lens.sourceMap().builds(), 1u);
    lens.put(kLensRefraction, 33);
    run();
    EXPECT_EQ(lens.sourceMap().builds(), 2u);

    // An area of the same size elsewhere reuses the map; a new size rebuilds it.
    lens.put(kLensEffectAreaEnabled, 1);
    lens.put(kLensRight, 12);
    lens.put(kLensBottom, 10);
    run();
    EXPECT_EQ(lens.sourceMap().builds(), 3u);
    lens.put(kLensRight, 22);
    lens.put(kLensLeft, 10);
    run();
    EXPECT_EQ(lens.sourceMap().builds(), 3u);
    lens.put(kLensBottom, 11);
    run();
    EXPECT_EQ(lens.sourceMap().builds(), 4u);
}

}  // namespace
}  // namespace zk
