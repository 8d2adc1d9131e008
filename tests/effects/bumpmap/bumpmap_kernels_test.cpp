// Every kernel set this machine runs gives the reference's bytes.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "effects/bumpmap/bumpmap_effect.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

using test::TestFrame;

TEST(BumpMapKernels, GreyRowsMatchForEveryColour) {
    std::vector<uint8_t> row(65536 * 3), expected(65536), got(65536);
    // The two tables the lighting makes, and any other table a kernel may be given.
    std::array<uint8_t, 256> scrambled;
    for (int i = 0; i < 256; ++i) scrambled[i] = uint8_t(i * 167 + 13);
    const std::array<uint8_t, 256> tables[] = {computeBumpLighting(135, 45, 3, false).heights,
                                               computeBumpLighting(135, 45, 3, true).heights,
                                               scrambled};
    for (const auto& heights : tables) {
        for (int b2 = 0; b2 < 256; ++b2) {
            for (int i = 0; i < 65536; ++i) {
                row[i * 3] = uint8_t(i);
                row[i * 3 + 1] = uint8_t(i >> 8);
                row[i * 3 + 2] = uint8_t(b2);
            }
            bumpMapReferenceKernels().greyRow(row.data(), 65536, heights.data(), expected.data());
            for (const BumpMapKernelSet& set : bumpMapKernelSets()) {
                set.kernels.greyRow(row.data(), 65536, heights.data(), got.data());
                ASSERT_EQ(got, expected) << set.name << " b2=" << b2 << " table " << heights[0];
            }
        }
    }
}

// Heights with long flat stretches, single steps, ramps and noise, so that every
// branch of the shading (flat, facing away, lit) meets every lane position.
std::vector<uint8_t> heightRow(std::mt19937& rng, int32_t n) {
    std::vector<uint8_t> h(n);
    int32_t x = 0;
    while (x < n) {
        const int32_t run = 1 + int32_t(rng() % 12);
        const int kind = int(rng() % 4);
        const uint8_t base = uint8_t(rng());
        for (int32_t i = 0; i < run && x < n; ++i, ++x)
            h[x] = kind == 0 ? base : kind == 1 ? uint8_t(base + i * 9) : uint8_t(rng());
    }
    return h;
}

TEST(BumpMapKernels, ShadedRowsMatchOverRandomLightAndHeights) {
    std::mt19937 rng(1234);
    const int32_t ambients[] = {0, 1, 100, 254, 255, 256, -1, 100000, INT32_MAX};
    for (int trial = 0; trial < 3000; ++trial) {
        const int32_t n = 1 + int32_t(rng() % 70);
        // Mostly the put ranges; one in four a restored value outside them.
        const bool stored = rng() % 4 == 0;
        const int32_t angle = stored ? int32_t(rng() % 2000) - 1000 : int32_t(rng() % 361);
        const int32_t elevation = stored ? int32_t(rng() % 400) - 200 : int32_t(rng() % 91);
        const int32_t depth = stored ? int32_t(rng() % 4000) - 2000 : 1 + int32_t(rng() % 65);
        const int32_t ambient = stored ? ambients[rng() % 9] : int32_t(rng() % 256);
        const BumpLighting light = computeBumpLighting(angle, elevation, depth, rng() & 1);
        const auto m1 = heightRow(rng, n), m2 = heightRow(rng, n), m3 = heightRow(rng, n);
        std::vector<uint8_t> in(size_t(n) * 3), expected(in.size()), got(in.size());
        for (uint8_t& b : in) b = uint8_t(rng());
        bumpMapReferenceKernels().shadeRow(in.data(), expected.data(), n, m1.data(), m2.data(),
                                           m3.data(), light, ambient);
        for (const BumpMapKernelSet& set : bumpMapKernelSets()) {
            std::fill(got.begin(), got.end(), 0xEE);
            set.kernels.shadeRow(in.data(), got.data(), n, m1.data(), m2.data(), m3.data(), light,
                                 ambient);
            ASSERT_EQ(got, expected)
                << set.name << " n=" << n << " angle=" << angle << " el=" << elevation
                << " depth=" << depth << " ambient=" << ambient;
        }
    }
}

// A frame of coloured blocks, gradients and noise.
void fillPatchy(TestFrame& f, std::mt19937& rng) {
    f.fillRandom(rng());
    const int blocks = 1 + int(rng() % 6);
    for (int b = 0; b < blocks; ++b) {
        const int32_t x0 = int32_t(rng() % f.width()), y0 = int32_t(rng() % f.height());
        const int32_t w = 1 + int32_t(rng() % f.width()), h = 1 + int32_t(rng() % f.height());
        const uint8_t c[3] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        const bool ramp = rng() & 1;
        for (int32_t y = y0; y < std::min(f.height(), y0 + h); ++y)
            for (int32_t x = x0; x < std::min(f.width(), x0 + w); ++x)
                for (int k = 0; k < 3; ++k) f.pixel(x, y)[k] = uint8_t(c[k] + (ramp ? x * 5 : 0));
    }
}

TEST(BumpMapKernels, EffectMatchesTheReferenceAcrossFrames) {
    std::mt19937 rng(99);
    for (const BumpMapKernelSet& set : bumpMapKernelSets()) {
        for (int trial = 0; trial < 40; ++trial) {
            const int32_t w = 1 + int32_t(rng() % 90), h = 1 + int32_t(rng() % 40);
            SCOPED_TRACE(::testing::Message() << set.name << " " << w << "x" << h);
            BumpMapEffect reference(bumpMapReferenceKernels()), fast(set.kernels);
            std::vector<uint8_t> map(size_t(w + 3) * (h + 2) * 3);
            for (uint8_t& b : map) b = uint8_t(rng() % 3 == 0 ? rng() : 128);
            const bool useMap = rng() % 3 == 0;
            for (BumpMapEffect* fx : {&reference, &fast}) {
                fx->connectInput(w, h);
                if (useMap) {
                    fx->put(kBumpUseBuffer, 1);
                    ASSERT_EQ(fx->SetMapBuffer(map.data(), w + 3, h + 2), kMapOk);
                }
                fx->startStreaming();
            }
            for (int frame = 0; frame < 4; ++frame) {
                // New settings through the puts (and one stored value) between frames.
                const int32_t values[][2] = {
                    {kBumpLightAngle, int32_t(rng() % 361)},
                    {kBumpElevation, int32_t(rng() % 91)},
                    {kBumpDepth, 1 + int32_t(rng() % 65)},
                    {kBumpAmbient, int32_t(rng() % 256)},
                    {kBumpInvert, int32_t(rng() & 1)},
                    {kBumpXOffset, int32_t(rng() % 9) - 4},
                    {kBumpYOffset, int32_t(rng() % 9) - 4},
                    {kBumpEffectAreaEnabled, int32_t(rng() % 3 == 0)},
                    {kBumpLeft, int32_t(rng() % w)},
                    {kBumpRight, 1 + int32_t(rng() % w)},
                    {kBumpTop, int32_t(rng() % h)},
                    {kBumpBottom, 1 + int32_t(rng() % h)},
                };
                const int32_t restoredAmbient = rng() % 5 == 0 ? 300 + int32_t(rng() % 1000) : -1;
                for (BumpMapEffect* fx : {&reference, &fast}) {
                    for (const auto& v : values) fx->put(v[0], v[1]);
                    if (restoredAmbient >= 0) fx->store(kBumpAmbient, restoredAmbient);
                }
                TestFrame in(w, h), expected(w, h), got(w, h);
                fillPatchy(in, rng);
                reference.transform24(in.view(), expected.view());
                fast.transform24(in.view(), got.view());
                const int64_t diff = test::firstDifference(got, expected);
                ASSERT_EQ(diff, -1) << "frame " << frame << " first difference at byte " << diff;
            }
        }
    }
}

}  // namespace
}  // namespace zk
