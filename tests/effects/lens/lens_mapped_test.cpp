// The source-map kernels against the reference, and when the map is rebuilt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "effects/lens/lens_effect.h"
#include "tests/support/kernel_variants.h"
#include "tests/support/test_frames.h"
#include "tests/support/top_down_check.h"

namespace zk {
namespace {

// Every faster variant this machine runs.
std::vector<const LensKernels*> fastTables() {
    std::vector<const LensKernels*> tables;
    for (const KernelVariant<LensKernels>& v : lensKernelVariants().all().subspan(1))
        if (machineRuns(v.info)) tables.push_back(&v.table);
    return tables;
}

using test::TestFrame;

// Every map kernel set at 1, 2 and many threads, on bottom-up and top-down views.
TEST(LensMapped, EqualsTheReferenceOnRandomFramesAreasAndSettings) {
    std::mt19937 rng(20240611);
    const auto draw = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    const auto pool2 = makeThreadPoolExecutor(2);
    const auto poolMany = makeThreadPoolExecutor(8);
    // One filter per kernel set and executor across all frames, so that the maps are
    // both reused and rebuilt.
    std::vector<std::unique_ptr<LensEffect>> mapped;
    for (const LensKernels* kernels : fastTables())
        for (SliceExecutor* executor : {&serialExecutor(), pool2.get(), poolMany.get()}) {
            mapped.push_back(std::make_unique<LensEffect>(*kernels));
            mapped.back()->setSliceExecutor(executor);
        }
    for (int i = 0; i < 300; ++i) {
        const int32_t w = draw(1, 90), h = draw(1, 70);
        const bool topDown = (i & 1) != 0;
        LensEffect reference(lensReferenceKernels());
        const int32_t refraction = draw(0, 7) == 0 ? draw(-50, 400) : draw(10, 160);
        const int32_t values[] = {1,           draw(0, 1),     draw(0, 1),     draw(-2, w),
                                  draw(-2, h), draw(0, w + 2), draw(0, h + 2), refraction};
        TestFrame in(w, h), b(w, h);
        in.fillRandom(uint32_t(i));
        const auto viewOf = [&](TestFrame& f) {
            return topDown ? viewTopDown(f.data(), w, h, f.view().stride) : f.view();
        };
        reference.connectInput(w, h);
        for (int f = 0; f < 8; ++f) reference.store(f, values[f]);
        b.fill(2);
        reference.transform24(viewOf(in), viewOf(b));
        for (size_t k = 0; k < mapped.size(); ++k) {
            LensEffect& e = *mapped[k];
            e.connectInput(w, h);
            for (int f = 0; f < 8; ++f) e.store(f, values[f]);
            // Twice: the first frame of a map goes without its window program.
            for (int again = 0; again < 2; ++again) {
                TestFrame a(w, h);
                a.fill(1);
                e.transform24(viewOf(in), viewOf(a));
                ASSERT_EQ(test::firstDifference(a, b), -1)
                    << "frame " << i << ": " << w << "x" << h << " refraction " << refraction
                    << " kernels " << k / 3 << " executor " << k % 3 << " top-down " << topDown
                    << " again " << again;
                ASSERT_TRUE(a.guardsIntact());
            }
        }
    }
}

// Frames whose rows have no fill bytes, in buffers of exactly their size: the wide
// copies must not read past the last row (the address sanitizer sees such reads).
TEST(LensMapped, ReadsStayInsideTheInputBuffer) {
    for (const LensKernels* kernels : fastTables()) {
        for (const int32_t w : {4, 16, 64}) {
            for (const int32_t h : {1, 2, 9}) {
                const FrameLayout layout = *makeFrameLayout(w, h, 24).layout;
                ASSERT_EQ(layout.bytes, size_t(w) * 3 * h);
                std::vector<uint8_t> in(layout.bytes), a(layout.bytes), b(layout.bytes);
                for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 13);
                for (const bool topDown : {false, true})
                    for (const int32_t refraction : {10, 11, 20, 160}) {
                        LensEffect fast(*kernels), reference(lensReferenceKernels());
                        for (LensEffect* e : {&fast, &reference}) {
                            e->connectInput(w, h);
                            e->put(kLensRefraction, refraction);
                        }
                        const auto view = [&](std::vector<uint8_t>& v) {
                            return topDown ? viewTopDown(v.data(), w, h, ptrdiff_t(w) * 3)
                                           : viewPacked(v.data(), layout);
                        };
                        reference.transform24(view(in), view(b));
                        for (int again = 0; again < 2; ++again) {  // map, then window program
                            fast.transform24(view(in), view(a));
                            ASSERT_EQ(a, b) << w << "x" << h << " refraction " << refraction;
                        }
                    }
            }
        }
    }
}

// Rows far apart in memory (each step to another source row is too long for the
// window program's 16-bit steps, so rows split into segments) and rows wider than
// 16-bit byte offsets, against the reference.
TEST(LensMapped, WindowProgramLeapsAndWideRowsEqualTheReference) {
    struct Case {
        int32_t width, height;
        ptrdiff_t linesize;
    };
    for (const Case c : {Case{48, 40, 40000}, Case{24000, 2, 72000}}) {
        LensSourceMap map;
        ASSERT_TRUE(map.prepare(c.width, c.height, 20, -c.linesize));
        const LensWindowProgram& program = *map.windowProgram();
        uint32_t mostSegments = 0, codedRows = 0;
        for (int32_t y = 0; y < c.height; ++y) {
            mostSegments = std::max(mostSegments, program.row(y).segments);
            codedRows += program.row(y).chunks > 0;
        }
        EXPECT_EQ(codedRows, uint32_t(c.height));
        if (c.width == 48) {
            EXPECT_GT(mostSegments, 1u);
        }

        std::vector<uint8_t> in(size_t(c.linesize) * size_t(c.height)), a(in.size()), b(in.size());
        std::mt19937 rng(7);
        for (uint8_t& v : in) v = static_cast<uint8_t>(rng());
        const auto view = [&](std::vector<uint8_t>& v) {
            return viewTopDown(v.data(), c.width, c.height, c.linesize);
        };
        for (const LensKernels* kernels : fastTables())
            for (const int32_t area : {0, 1}) {
                LensEffect fast(*kernels), reference(lensReferenceKernels());
                for (LensEffect* e : {&fast, &reference}) {
                    e->connectInput(c.width, c.height);
                    e->put(kLensEffectAreaEnabled, area);
                    e->put(kLensLeft, 1);
                    e->put(kLensRight, c.width);
                }
                reference.transform24(view(in), view(b));
                for (int again = 0; again < 2; ++again) {  // map, then window program
                    fast.transform24(view(in), view(a));
                    ASSERT_EQ(a, b) << c.width << "x" << c.height << " area " << area;
                }
            }
    }
}

// A map larger than one frame's share of coding: its window program grows over
// the frames after the map's first, and every frame, with some rows from the
// program and the rest from the map, equals the reference.
TEST(LensMapped, WindowProgramCodedOverSeveralFramesEqualsTheReferenceOnEach) {
    const int32_t w = 640, h = 360;
    {
        LensSourceMap map;
        ASSERT_TRUE(map.prepare(w, h, 20, ptrdiff_t{w} * 3));
        const LensWindowProgram* program = map.windowProgram();
        ASSERT_NE(program, nullptr);
        EXPECT_FALSE(program->complete());
        int calls = 1;
        while (!map.windowProgram()->complete()) ASSERT_LT(++calls, 20);
        EXPECT_GT(calls, 1);
    }
    TestFrame in(w, h), expected(w, h);
    in.fillRandom(26);
    LensEffect reference(lensReferenceKernels());
    reference.connectInput(w, h);
    reference.transform24(in.view(), expected.view());
    for (const LensKernels* kernels : fastTables()) {
        LensEffect fast(*kernels);
        fast.connectInput(w, h);
        for (int frame = 0; frame < 6; ++frame) {
            TestFrame a(w, h);
            a.fill(1);
            fast.transform24(in.view(), a.view());
            ASSERT_EQ(test::firstDifference(a, expected), -1) << "frame " << frame;
        }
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
    test::expectTopDownViewsGiveTheSamePicture(lens, w, h);
}

}  // namespace
}  // namespace zk
