// The sliced blend kernels against the reference, byte for byte, on random images,
// transforms and rectangles, and through the effect on random settings over frames,
// each on 1, 2 and 8 threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "effects/dizzy/dizzy_effect.h"
#include "effects/dizzy/dizzy_runs.h"
#include "tests/support/test_frames.h"
#include "tests/support/variant_executors.h"

namespace zk {
namespace {

using test::TestFrame;

using DizzyKernelVariants = test::VariantsOnExecutors<DizzyKernels, &dizzyKernelVariants>;

// The two result images of a W × H frame in `block` (dizzyImageSpan apart), their
// rows upwards in memory or downwards (row 0 highest), as the effect keeps them
// for top-down frames.
DizzyImages imagesIn(std::vector<uint8_t>& block, int32_t W, int32_t H, bool downwards) {
    const ptrdiff_t row = ptrdiff_t(W) * 3;
    const ptrdiff_t top = downwards ? (H - 1) * row : 0;
    const size_t half = dizzyImageSpan(size_t(W) * H * 3);
    return {block.data() + top, block.data() + half + top, downwards ? -row : row};
}

TEST(DizzyRuns, ReciprocalDivisionIsExactForEveryDivisorAndSixteenBitDividend) {
    // The quotient can only come out wrong just below or at a multiple of the
    // divisor: every such dividend below 65536, for every divisor.
    for (uint32_t d = 1; d <= 65536; ++d) {
        const uint64_t reciprocal = dizzy::smallReciprocal(d);
        // Steps through the multiples of d while the dividend just below one still fits sixteen
        // bits. For d = 7 and multiple 14 it checks 13, giving 1, and 14, giving 2; for d = 65536
        // the single pass checks 65535, giving 0.
        for (uint32_t multiple = d; multiple - 1 < 65536; multiple += d) {
            ASSERT_EQ(dizzy::divideSmall(multiple - 1, reciprocal), multiple / d - 1) << d;
            if (multiple < 65536) {
                ASSERT_EQ(dizzy::divideSmall(multiple, reciprocal), multiple / d) << d;
            }
        }
        // The largest dividend is seldom beside a multiple of d, so the loop alone would mostly
        // miss it.
        ASSERT_EQ(dizzy::divideSmall(65535, reciprocal), 65535 / d) << d;
    }
}

TEST_F(DizzyKernelVariants, BlendMatchesTheReference) {
    std::mt19937 rng(99);
    for (int round = 0; round < 600; ++round) {
        // Rows up to a few hundred pixels, so that they hold many vector groups, and
        // some past a thousand, longer than the kernels' work chunks.
        const int32_t W = 1 + int32_t(rng() % (round % 8 == 1 ? 1100 : round % 4 == 0 ? 300 : 50));
        const int32_t H = 1 + int32_t(rng() % 40);
        const size_t half = dizzyImageSpan(size_t(W) * H * 3);
        std::vector<uint8_t> images(2 * half);
        for (uint8_t& byte : images) byte = uint8_t(rng());
        AreaRect rect{0, 0, W, H};
        if (round % 3 == 1) {
            rect.x0 = int32_t(rng() % W);
            rect.y0 = int32_t(rng() % H);
            rect.width = 1 + int32_t(rng() % (W - rect.x0));
            rect.height = 1 + int32_t(rng() % (H - rect.y0));
        }
        // Transforms anywhere in the 32-bit range; weak zooms with small tilts (long
        // runs of consecutive samples), starting a few pixels around the rectangle or
        // near the end of the 32-bit range; and the effect's own.
        DizzyTransform tf;
        if (round % 4 == 0)
            tf = {int32_t(rng()), int32_t(rng()), int32_t(rng()), int32_t(rng())};
        else if (round % 4 == 1) {
            const auto near = [&](int32_t pixels) {
                return int32_t(rng() % (2 * pixels * 65536u + 1)) - pixels * 65536;
            };
            tf.du = 65536 - int32_t(rng() % 4200);
            tf.dv = int32_t(rng() % 8401) - 4200;
            tf.ustart = near(4);
            tf.vstart = near(4);
            if (rng() % 4 == 0) {
                // Columns near 32767, where u wraps, on a row that brings the linear
                // index back into the image.
                tf.ustart = INT32_MAX - int32_t(rng() % (2u * W * 65536u));
                tf.vstart = -(32767 / W) * 65536 + near(2);
            }
            if (rng() % 8 == 0) tf.vstart = INT32_MIN + int32_t(rng() % (2u * W * 65536u));
        } else
            tf = dizzyTransform(rect.width, rect.height, double(rng() % 1000),
                                1.0 + (rng() % 1000) * 0.001);
        // Some rounds keep the images downwards in memory, some see the frames
        // top-down, in every pairing.
        const bool downwards = round % 5 == 2 || round % 5 == 3;
        const bool topDown = round % 5 == 3 || round % 5 == 4;
        const auto view = [&](TestFrame& f) {
            return topDown ? viewTopDown(f.data(), W, H, stride24(W)) : f.view();
        };
        TestFrame in(W, H), expectedOut(W, H);
        in.fillRandom(uint32_t(round));
        expectedOut.fill(0x5A);
        std::vector<uint8_t> expected = images;
        dizzyReferenceKernels().blend(view(in), imagesIn(expected, W, H, downwards), rect, tf,
                                      view(expectedOut), serialExecutor());
        for (const Variant& v : variants()) {
            SCOPED_TRACE(::testing::Message()
                         << "round " << round << " " << W << "x" << H << " " << v.name << " on "
                         << v.slices.threadCount() << " threads");
            std::vector<uint8_t> got = images;
            TestFrame out(W, H);
            out.fill(0x5A);
            v.kernels.blend(view(in), imagesIn(got, W, H, downwards), rect, tf, view(out),
                            v.slices);
            ASSERT_EQ(expected, got);
            ASSERT_TRUE(out.guardsIntact());
            ASSERT_EQ(test::firstDifference(expectedOut, out), -1);
        }
    }
}

TEST_F(DizzyKernelVariants, BlendTopDownFramesLikeTheReference) {
    // Input and output seen through a negative stride, as decoded images are, with
    // the images upwards and downwards in memory.
    const int32_t W = 75, H = 23;
    const size_t half = dizzyImageSpan(size_t(W) * H * 3);
    std::mt19937 rng(12);
    std::vector<uint8_t> images(2 * half);
    for (uint8_t& byte : images) byte = uint8_t(rng());
    TestFrame in(W, H), expectedOut(W, H);
    in.fillRandom(6);
    const ptrdiff_t line = stride24(W);
    const auto topDown = [&](TestFrame& f) { return viewTopDown(f.data(), W, H, line); };
    const DizzyTransform tf = dizzyTransform(W, H, 3.0, 1.2);
    for (const bool downwards : {false, true}) {
        expectedOut.fill(0x5A);
        std::vector<uint8_t> expected = images;
        dizzyReferenceKernels().blend(topDown(in), imagesIn(expected, W, H, downwards),
                                      {0, 0, W, H}, tf, topDown(expectedOut), serialExecutor());
        for (const Variant& v : variants()) {
            std::vector<uint8_t> got = images;
            TestFrame out(W, H);
            out.fill(0x5A);
            v.kernels.blend(topDown(in), imagesIn(got, W, H, downwards), {0, 0, W, H}, tf,
                            topDown(out), v.slices);
            ASSERT_EQ(expected, got) << v.name << " downwards " << downwards;
            ASSERT_TRUE(out.guardsIntact());
            ASSERT_EQ(test::firstDifference(expectedOut, out), -1) << v.name;
        }
    }
}

TEST_F(DizzyKernelVariants, BlendReadsNothingPastAFrameAllocatedToTheByte) {
    // Width 12: the input's last pixel ends the buffer; the address sanitizer sees
    // any read beyond it.
    const auto layout = *makeFrameLayout(12, 6, 24).layout;
    // Twelve pixels take 36 bytes, a multiple of four, so no padding hides a load that runs past
    // the last row.
    std::vector<uint8_t> in(layout.bytes);
    // 13 is odd, so the pattern repeats only after 256 bytes and a pixel fetched from the wrong
    // place is likely to show.
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 13);
    const size_t half = dizzyImageSpan(12 * 6 * 3);
    std::vector<uint8_t> a(2 * half, 77), outA(layout.bytes);
    const DizzyTransform tf = dizzyTransform(12, 6, 1.0, 1.01);
    dizzyReferenceKernels().blend(viewPacked(in.data(), layout), {a.data(), a.data() + half, 36},
                                  {0, 0, 12, 6}, tf, viewPacked(outA.data(), layout),
                                  serialExecutor());
    for (const Variant& v : variants()) {
        std::vector<uint8_t> b(2 * half, 77), outB(layout.bytes);
        v.kernels.blend(viewPacked(in.data(), layout), {b.data(), b.data() + half, 36},
                        {0, 0, 12, 6}, tf, viewPacked(outB.data(), layout), v.slices);
        EXPECT_EQ(a, b) << v.name;
        EXPECT_EQ(outA, outB) << v.name;
    }
}

TEST_F(DizzyKernelVariants, EffectMatchesTheReferenceOverFrames) {
    // The reference sees every picture bottom-up; the variants see some streams
    // top-down (so that they keep their images downwards), one turning bottom-up
    // half-way, and must give the same pictures.
    std::mt19937 rng(3);
    for (int run = 0; run < 12; ++run) {
        const int32_t W = 1 + int32_t(rng() % (run % 2 ? 70 : 200));
        const int32_t H = 1 + int32_t(rng() % 50);
        SCOPED_TRACE(::testing::Message() << "run " << run << " " << W << "x" << H);
        DizzyEffect ref(dizzyReferenceKernels());
        std::vector<std::unique_ptr<DizzyEffect>> fast;
        for (const Variant& v : variants()) {
            fast.push_back(std::make_unique<DizzyEffect>(v.kernels));
            fast.back()->setSliceExecutor(&v.slices);
        }
        std::vector<DizzyEffect*> all{&ref};
        for (auto& f : fast) all.push_back(f.get());
        for (DizzyEffect* d : all) {
            d->connectInput(W, H);
            d->startStreaming();
        }
        TestFrame in(W, H), a(W, H), b(W, H), flipped(W, H);
        const ptrdiff_t line = stride24(W);
        const auto topDown = [&](TestFrame& t) { return viewTopDown(t.data(), W, H, line); };
        for (int f = 0; f < 120; ++f) {
            const bool fedTopDown = run % 3 == 1 || (run % 3 == 2 && f < 60);
            if (f % 20 == 0) {
                const int32_t values[] = {int32_t(rng() % 1100) - 50, int32_t(rng() % 1100) - 50,
                                          int32_t(rng() % W),         int32_t(rng() % H),
                                          int32_t(rng() % (W + 1)),   int32_t(rng() % (H + 1)),
                                          int32_t(rng() % 3)};
                for (DizzyEffect* d : all) {
                    d->put(kDizzyZoomLevel, values[0]);
                    d->put(kDizzyRotationSpeed, values[1]);
                    d->put(kDizzyRight, values[4]);
                    d->put(kDizzyBottom, values[5]);
                    d->put(kDizzyLeft, values[2]);
                    d->put(kDizzyTop, values[3]);
                    d->put(kDizzyEffectAreaEnabled, values[6] == 0);
                }
            }
            in.fillRandom(uint32_t(run * 1000 + f));
            ref.transform24(in.view(), a.view());
            for (int32_t y = 0; y < H; ++y)
                std::memcpy(topDown(flipped).row(y), in.view().row(y), line);
            for (size_t k = 0; k < fast.size(); ++k) {
                if (!fedTopDown) {
                    fast[k]->transform24(in.view(), b.view());
                    ASSERT_EQ(test::firstDifference(a, b), -1) << "frame " << f << " variant " << k;
                    continue;
                }
                fast[k]->transform24(topDown(flipped), topDown(b));
                for (int32_t y = 0; y < H; ++y)
                    ASSERT_EQ(std::memcmp(a.view().row(y), topDown(b).row(y), line), 0)
                        << "frame " << f << " variant " << k << " row " << y;
            }
        }
    }
}

}  // namespace
}  // namespace zk
