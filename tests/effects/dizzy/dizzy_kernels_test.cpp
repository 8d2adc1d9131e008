// The selected blend kernel against the reference, byte for byte, on random images,
// transforms and rectangles, and through the effect on random settings over frames.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "effects/dizzy/dizzy_effect.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

using test::TestFrame;

TEST(DizzyKernels, SelectedBlendMatchesTheReference) {
    std::mt19937 rng(99);
    for (int round = 0; round < 300; ++round) {
        const int32_t W = 1 + int32_t(rng() % 50), H = 1 + int32_t(rng() % 40);
        SCOPED_TRACE(::testing::Message() << "round " << round << " " << W << "x" << H);
        const size_t half = size_t(W) * H * 3;
        std::vector<uint8_t> a(2 * half + kDizzyImagePadding), b;
        for (uint8_t& byte : a) byte = uint8_t(rng());
        b = a;
        AreaRect rect{0, 0, W, H};
        if (round % 2) {
            rect.x0 = int32_t(rng() % W);
            rect.y0 = int32_t(rng() % H);
            rect.width = 1 + int32_t(rng() % (W - rect.x0));
            rect.height = 1 + int32_t(rng() % (H - rect.y0));
        }
        // Transforms near the identity and anywhere in the 32-bit range.
        DizzyTransform tf;
        if (round % 3 == 0)
            tf = {int32_t(rng()), int32_t(rng()), int32_t(rng()), int32_t(rng())};
        else
            tf = dizzyTransform(rect.width, rect.height, double(rng() % 1000),
                                1.0 + (rng() % 1000) * 0.001);
        TestFrame in(W, H);
        in.fillRandom(uint32_t(round));
        dizzyReferenceKernels().blend(in.view(), {a.data(), a.data() + half, size_t(W) * 3}, rect,
                                      tf);
        dizzyKernels().blend(in.view(), {b.data(), b.data() + half, size_t(W) * 3}, rect, tf);
        ASSERT_EQ(a, b);
    }
}

TEST(DizzyKernels, BlendReadsNothingPastAFrameAllocatedToTheByte) {
    // Width 8: the input's last pixel ends the buffer; the address sanitizer sees
    // any read beyond it.
    const auto layout = *makeFrameLayout(8, 6, 24).layout;
    std::vector<uint8_t> in(layout.bytes);
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 13);
    const size_t half = 8 * 6 * 3;
    std::vector<uint8_t> a(2 * half + kDizzyImagePadding, 77), b = a;
    const DizzyTransform tf = dizzyTransform(8, 6, 1.0, 1.01);
    dizzyReferenceKernels().blend(viewPacked(in.data(), layout), {a.data(), a.data() + half, 24},
                                  {0, 0, 8, 6}, tf);
    dizzyKernels().blend(viewPacked(in.data(), layout), {b.data(), b.data() + half, 24},
                         {0, 0, 8, 6}, tf);
    EXPECT_EQ(a, b);
}

TEST(DizzyKernels, EffectWithSelectedKernelsMatchesTheReferenceOverFrames) {
    std::mt19937 rng(3);
    for (int run = 0; run < 12; ++run) {
        const int32_t W = 1 + int32_t(rng() % 70), H = 1 + int32_t(rng() % 50);
        SCOPED_TRACE(::testing::Message() << "run " << run << " " << W << "x" << H);
        DizzyEffect ref(dizzyReferenceKernels()), fast;
        for (DizzyEffect* d : {&ref, &fast}) {
            d->connectInput(W, H);
            d->startStreaming();
        }
        TestFrame in(W, H), a(W, H), b(W, H);
        for (int f = 0; f < 120; ++f) {
            if (f % 20 == 0) {
                const int32_t values[] = {int32_t(rng() % 1100) - 50, int32_t(rng() % 1100) - 50,
                                          int32_t(rng() % W),         int32_t(rng() % H),
                                          int32_t(rng() % (W + 1)),   int32_t(rng() % (H + 1)),
                                          int32_t(rng() % 3)};
                for (DizzyEffect* d : {&ref, &fast}) {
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
            fast.transform24(in.view(), b.view());
            ASSERT_EQ(test::firstDifference(a, b), -1) << "frame " << f;
        }
    }
}

}  // namespace
}  // namespace zk
