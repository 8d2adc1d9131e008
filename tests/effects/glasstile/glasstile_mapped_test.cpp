// The map kernels against the reference, and when the maps are rebuilt.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "effects/glasstile/glasstile_effect.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

using test::TestFrame;

TEST(GlassTileMapped, EqualsTheReferenceOnRandomFramesAreasAndSettings) {
    std::mt19937 rng(77031);
    const auto draw = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    const auto setting = [&](int32_t lo, int32_t hi) {
        return draw(0, 7) == 0 ? draw(-5, 120) : draw(lo, hi);
    };
    // One mapped filter across all frames, so that the maps are both reused and rebuilt.
    GlassTileEffect mapped(glassTileMappedKernels());
    for (int i = 0; i < 400; ++i) {
        const int32_t w = draw(1, 120), h = draw(1, 90);
        GlassTileEffect reference(glassTileReferenceKernels());
        const int32_t values[] = {1,
                                  draw(0, 1),
                                  draw(-2, w),
                                  draw(-2, h),
                                  draw(0, w + 2),
                                  draw(0, h + 2),
                                  setting(2, 50),
                                  setting(2, 50),
                                  setting(2, 10)};
        for (Effect* e : {static_cast<Effect*>(&mapped), static_cast<Effect*>(&reference)}) {
            e->connectInput(w, h);
            for (int f = 0; f < 9; ++f) e->store(f, values[f]);
        }
        TestFrame in(w, h), a(w, h), b(w, h);
        in.fillRandom(uint32_t(i));
        a.fill(1);
        b.fill(2);
        mapped.transform24(in.view(), a.view());
        reference.transform24(in.view(), b.view());
        ASSERT_EQ(test::firstDifference(a, b), -1) << "frame " << i << ": " << w << "x" << h;
        ASSERT_TRUE(a.guardsIntact());
    }
}

TEST(GlassTileMapped, MapsAreRebuiltOnlyWhenTheirGeometryChanges) {
    GlassTileEffect tiles;
    tiles.connectInput(40, 30);
    TestFrame in(40, 30), out(40, 30);
    in.fillRandom(1);
    const auto run = [&] { tiles.transform24(in.view(), out.view()); };
    run();
    run();
    EXPECT_EQ(tiles.maps().builds(), 1u);
    for (const int field : {kGlassTileTileWidth, kGlassTileTileHeight, kGlassTileRefraction}) {
        tiles.put(field, 7);
        run();
        run();
    }
    EXPECT_EQ(tiles.maps().builds(), 4u);
    // An area of the same size elsewhere reuses the maps; a new size rebuilds them.
    tiles.put(kGlassTileEffectAreaEnabled, 1);
    tiles.put(kGlassTileRight, 12);
    tiles.put(kGlassTileBottom, 10);
    run();
    tiles.put(kGlassTileRight, 22);
    tiles.put(kGlassTileLeft, 10);
    run();
    EXPECT_EQ(tiles.maps().builds(), 5u);
    tiles.put(kGlassTileBottom, 11);
    run();
    EXPECT_EQ(tiles.maps().builds(), 6u);
}

// The same picture seen through top-down buffers (negative strides) gives the same
// picture out.
TEST(GlassTileMapped, TopDownViewsGiveTheSamePicture) {
    const int32_t w = 45, h = 31;
    GlassTileEffect tiles;
    tiles.connectInput(w, h);
    tiles.put(kGlassTileTileWidth, 7);
    tiles.put(kGlassTileTileHeight, 5);
    tiles.put(kGlassTileRefraction, 3);
    TestFrame in(w, h), out(w, h);
    in.fillRandom(8);
    const size_t stride = in.layout().stride;
    std::vector<uint8_t> flippedIn(in.bytes()), flippedOut(in.bytes());
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(&flippedIn[(h - 1 - y) * stride], in.view().row(y), stride);
    for (const bool areaOn : {false, true}) {
        tiles.put(kGlassTileEffectAreaEnabled, areaOn);
        tiles.put(kGlassTileRight, 40);
        tiles.put(kGlassTileBottom, 29);
        tiles.put(kGlassTileLeft, 4);
        tiles.transform24(in.view(), out.view());
        tiles.transform24(viewTopDown(flippedIn.data(), w, h, ptrdiff_t(stride)),
                          viewTopDown(flippedOut.data(), w, h, ptrdiff_t(stride)));
        for (int32_t y = 0; y < h; ++y)
            ASSERT_EQ(
                0, std::memcmp(&flippedOut[(h - 1 - y) * stride], out.view().row(y), size_t(w) * 3))
                << "row " << y << " area " << areaOn;
    }
}

}  // namespace
}  // namespace zk
