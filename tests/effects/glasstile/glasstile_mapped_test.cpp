// The map kernels against the reference, and when the maps are rebuilt.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "effects/glasstile/glasstile_effect.h"
#include "tests/support/kernel_variants.h"
#include "tests/support/test_frames.h"
#include "tests/support/top_down_check.h"

namespace zk {
namespace {

// Every faster variant this machine runs.
std::vector<const GlassTileKernels*> fastTables() {
    std::vector<const GlassTileKernels*> tables;
    for (const KernelVariant<GlassTileKernels>& v : glassTileKernelVariants().all().subspan(1))
        if (machineRuns(v.info)) tables.push_back(&v.table);
    return tables;
}

using test::TestFrame;

// Every map kernel set at 1, 2 and many threads, on bottom-up and top-down views.
TEST(GlassTileMapped, EqualsTheReferenceOnRandomFramesAreasAndSettings) {
    std::mt19937 rng(77031);
    const auto draw = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    const auto setting = [&](int32_t lo, int32_t hi) {
        return draw(0, 7) == 0 ? draw(-5, 120) : draw(lo, hi);
    };
    const auto pool2 = makeThreadPoolExecutor(2);
    const auto poolMany = makeThreadPoolExecutor(8);
    // One filter per kernel set and executor across all frames, so that the maps are
    // both reused and rebuilt.
    std::vector<std::unique_ptr<GlassTileEffect>> mapped;
    for (const GlassTileKernels* kernels : fastTables())
        for (SliceExecutor* executor : {&serialExecutor(), pool2.get(), poolMany.get()}) {
            mapped.push_back(std::make_unique<GlassTileEffect>(*kernels));
            mapped.back()->setSliceExecutor(executor);
        }
    for (int i = 0; i < 400; ++i) {
        const int32_t w = draw(1, 120), h = draw(1, 90);
        const bool topDown = (i & 1) != 0;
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
        TestFrame in(w, h), b(w, h);
        in.fillRandom(uint32_t(i));
        const auto viewOf = [&](TestFrame& f) {
            return topDown ? viewTopDown(f.data(), w, h, f.view().stride) : f.view();
        };
        reference.connectInput(w, h);
        for (int f = 0; f < 9; ++f) reference.store(f, values[f]);
        b.fill(2);
        reference.transform24(viewOf(in), viewOf(b));
        for (size_t k = 0; k < mapped.size(); ++k) {
            GlassTileEffect& e = *mapped[k];
            e.connectInput(w, h);
            for (int f = 0; f < 9; ++f) e.store(f, values[f]);
            TestFrame a(w, h);
            a.fill(1);
            e.transform24(viewOf(in), viewOf(a));
            ASSERT_EQ(test::firstDifference(a, b), -1)
                << "frame " << i << ": " << w << "x" << h << " kernels " << k / 3 << " executor "
                << k % 3 << " top-down " << topDown;
            ASSERT_TRUE(a.guardsIntact());
        }
    }
}

// Frames whose rows have no fill bytes, in buffers of exactly their size: the wide
// copies must not read past the last row (the address sanitizer sees such reads).
TEST(GlassTileMapped, ReadsStayInsideTheInputBuffer) {
    for (const GlassTileKernels* kernels : fastTables()) {
        for (const int32_t w : {4, 16, 64}) {
            const int32_t h = 9;
            const FrameLayout layout = *makeFrameLayout(w, h, 24).layout;
            ASSERT_EQ(layout.bytes, size_t(w) * 3 * h);
            std::vector<uint8_t> in(layout.bytes), a(layout.bytes), b(layout.bytes);
            for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 13);
            for (const bool topDown : {false, true})
                for (const int32_t tile : {2, 3, 5, 20}) {
                    GlassTileEffect fast(*kernels), reference(glassTileReferenceKernels());
                    for (GlassTileEffect* e : {&fast, &reference}) {
                        e->connectInput(w, h);
                        e->put(kGlassTileTileWidth, tile);
                        e->put(kGlassTileTileHeight, tile);
                        // With 16 columns and a factor 3, column 5 shows column 15.
                        e->put(kGlassTileRefraction, 2 + tile % 2);
                    }
                    const auto view = [&](std::vector<uint8_t>& v) {
                        return topDown ? viewTopDown(v.data(), w, h, ptrdiff_t(w) * 3)
                                       : viewPacked(v.data(), layout);
                    };
                    fast.transform24(view(in), view(a));
                    reference.transform24(view(in), view(b));
                    ASSERT_EQ(a, b) << w << " wide, tile " << tile << " top-down " << topDown;
                }
        }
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
    test::expectTopDownViewsGiveTheSamePicture(tiles, w, h);
}

}  // namespace
}  // namespace zk
