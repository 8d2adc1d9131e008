// The source-map kernels against the reference, and when the map is rebuilt.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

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
        const int32_t values[] = {1,           draw(0, 1),     draw(0, 1),     draw(-2, w),
                                  draw(-2, h), draw(0, w + 2), draw(0, h + 2), refraction};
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

TEST(LensMapped, RefusesInputsBeyondThirtyTwoBitOffsets) {
    LensSourceMap map;
    EXPECT_FALSE(map.prepare(10, 3, 20, ptrdiff_t{1} << 30));
    EXPECT_FALSE(map.prepare(10, 3, 20, -(ptrdiff_t{1} << 30)));
    EXPECT_TRUE(map.prepare(10, 3, 20, 32));
    EXPECT_EQ(map.builds(), 1u);
}

// The same picture seen through top-down buffers (negative strides) gives the same
// picture out.
TEST(LensMapped, TopDownViewsGiveTheSamePicture) {
    const int32_t w = 45, h = 31;
    LensEffect lens;
    lens.connectInput(w, h);
    lens.put(kLensKeepOriginalSurroundings, 0);
    TestFrame in(w, h), out(w, h);
    in.fillRandom(8);
    const size_t stride = in.layout().stride;
    std::vector<uint8_t> flippedIn(in.bytes()), flippedOut(in.bytes());
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(&flippedIn[(h - 1 - y) * stride], in.view().row(y), stride);
    for (const bool areaOn : {false, true}) {
        lens.put(kLensEffectAreaEnabled, areaOn);
        lens.put(kLensRight, 40);
        lens.put(kLensBottom, 29);
        lens.put(kLensLeft, 4);
        lens.transform24(in.view(), out.view());
        lens.transform24(viewTopDown(flippedIn.data(), w, h, ptrdiff_t(stride)),
                         viewTopDown(flippedOut.data(), w, h, ptrdiff_t(stride)));
        for (int32_t y = 0; y < h; ++y)
            ASSERT_EQ(
                0, std::memcmp(&flippedOut[(h - 1 - y) * stride], out.view().row(y), size_t(w) * 3))
                << "row " << y << " area " << areaOn;
    }
}

}  // namespace
}  // namespace zk
