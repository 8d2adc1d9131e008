// Every kernel set this machine runs gives the reference's bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "effects/bumpmap/bumpmap_effect.h"
#include "tests/support/kernel_variants.h"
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
            for (const KernelVariant<BumpMapKernels>& set :
                 test::runnableVariants(bumpMapKernelVariants())) {
                set.table.greyRow(row.data(), 65536, heights.data(), got.data());
                ASSERT_EQ(got, expected)
                    << set.info.name << " b2=" << b2 << " table " << heights[0];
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
        for (const KernelVariant<BumpMapKernels>& set :
             test::runnableVariants(bumpMapKernelVariants())) {
            std::fill(got.begin(), got.end(), 0xEE);
            set.table.shadeRow(in.data(), got.data(), n, m1.data(), m2.data(), m3.data(), light,
                               ambient);
            ASSERT_EQ(got, expected)
                << set.info.name << " n=" << n << " angle=" << angle << " el=" << elevation
                << " depth=" << depth << " ambient=" << ambient;
        }
    }
}

// Heights of columns x − 1, x, x + 1 (index [column][row], rows previous, current,
// next) whose gradient at x is (nx, ny), for the gradients this construction reaches:
// one outer row carries |ny|, split over the three columns, and the current row's
// outer columns make up the rest of nx.
bool neighbourhoodOf(int nx, int ny, uint8_t (&h)[3][3]) {
    std::memset(h, 0, sizeof h);
    const int row = ny >= 0 ? 2 : 0, sign = ny >= 0 ? 1 : -1;
    const int total = ny * sign;  // the carrying row's sum; the other outer row is 0
    const int outer = std::clamp(255, total - 255, total);  // columns x − 1 and x + 1
    if (outer > 510) return false;
    const int room = std::min(outer, 510 - outer);
    int split = std::clamp(nx, -room, room);  // (x − 1) − (x + 1) of that row
    if ((outer - split) % 2 != 0) split += split > 0 ? -1 : 1;
    if (std::abs(split) > room) return false;
    const int rest = nx - split;  // from the current row's outer columns
    if (std::abs(rest) > 255) return false;
    h[0][row] = uint8_t((outer + split) / 2);
    h[2][row] = uint8_t((outer - split) / 2);
    h[1][row] = uint8_t(total - outer);
    h[0][1] = uint8_t(std::max(rest, 0));
    h[2][1] = uint8_t(std::max(-rest, 0));
    return true;
}

// Every gradient the construction reaches (more than half of them), under lights where the
// quotient of the lit shade lands exactly on integers (the light straight above)
// and under ordinary ones: the kernels that replace the double square root and
// division must agree with it everywhere.
TEST(BumpMapKernels, ShadesMatchForEveryReachableGradient) {
    const struct {
        int32_t angle, elevation, depth, ambient;
    } lights[] = {{135, 45, 3, 0}, {0, 90, 3, 255}, {200, 30, 65, 128}, {300, 60, 1, 77}};
    constexpr int32_t kTargets = 4096;
    std::vector<uint8_t> m[3], in(3 * kTargets * 3), expected(in.size()), got(in.size());
    for (auto& row : m) row.resize(3 * kTargets);
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 37 + 11);
    for (const auto& l : lights) {
        const BumpLighting light = computeBumpLighting(l.angle, l.elevation, l.depth, false);
        int reached = 0, inRow = 0;
        const auto flush = [&] {
            const int32_t n = 3 * inRow;
            bumpMapReferenceKernels().shadeRow(in.data(), expected.data(), n, m[0].data(),
                                               m[1].data(), m[2].data(), light, l.ambient);
            for (const KernelVariant<BumpMapKernels>& set :
                 test::runnableVariants(bumpMapKernelVariants())) {
                set.table.shadeRow(in.data(), got.data(), n, m[0].data(), m[1].data(), m[2].data(),
                                   light, l.ambient);
                ASSERT_TRUE(std::equal(got.begin(), got.begin() + 3 * n, expected.begin()))
                    << set.info.name << " light " << l.angle << "/" << l.elevation << "/"
                    << l.depth;
            }
            inRow = 0;
        };
        for (int nx = -765; nx <= 765; ++nx)
            for (int ny = -765; ny <= 765; ++ny) {
                uint8_t h[3][3];
                if (!neighbourhoodOf(nx, ny, h)) continue;
                ASSERT_EQ(h[0][0] + h[0][1] + h[0][2] - h[2][0] - h[2][1] - h[2][2], nx);
                ASSERT_EQ(h[0][2] + h[1][2] + h[2][2] - h[0][0] - h[1][0] - h[2][0], ny);
                for (int c = 0; c < 3; ++c)
                    for (int r = 0; r < 3; ++r) m[r][3 * inRow + c] = h[c][r];
                ++reached;
                if (++inRow == kTargets) flush();
            }
        if (inRow > 0) flush();
        EXPECT_GT(reached, 1250000);  // more than half of the 1531 × 1531 gradients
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

// Runs every slice on the calling thread, last slice first, claiming many threads:
// slices that share rows or depend on their order show up without a thread pool.
class BackwardsExecutor final : public SliceExecutor {
  public:
    int threadCount() const override { return 6; }
    void run(int32_t count, SliceBody body) override {
        for (int32_t i = count - 1; i >= 0; --i) body(i, i + 1);
    }
};

TEST(BumpMapKernels, EffectMatchesTheReferenceAcrossFramesAndThreads) {
    std::mt19937 rng(99);
    BackwardsExecutor backwards;
    const auto pool2 = makeThreadPoolExecutor(2), pool8 = makeThreadPoolExecutor(8);
    SliceExecutor* const executors[] = {nullptr, pool2.get(), pool8.get(), &backwards};
    for (int trial = 0; trial < 40; ++trial) {
        // Mostly narrow frames; every fourth one wide enough for many SIMD groups a row.
        const int32_t w = 1 + int32_t(rng() % (trial % 4 == 0 ? 300 : 90));
        const int32_t h = 1 + int32_t(rng() % 40);
        SCOPED_TRACE(::testing::Message() << w << "x" << h << " trial " << trial);
        std::vector<std::unique_ptr<BumpMapEffect>> fast;
        std::vector<std::string> names;
        for (const KernelVariant<BumpMapKernels>& set :
             test::runnableVariants(bumpMapKernelVariants()))
            for (size_t e = 0; e < std::size(executors); ++e) {
                fast.push_back(std::make_unique<BumpMapEffect>(set.table));
                fast.back()->setSliceExecutor(executors[e]);
                names.push_back(std::string(set.info.name) + " executor " + std::to_string(e));
            }
        BumpMapEffect reference(bumpMapReferenceKernels());
        std::vector<BumpMapEffect*> all{&reference};
        for (auto& fx : fast) all.push_back(fx.get());
        std::vector<uint8_t> map(size_t(w + 3) * (h + 2) * 3);
        for (uint8_t& b : map) b = uint8_t(rng() % 3 == 0 ? rng() : 128);
        const bool useMap = rng() % 3 == 0;
        for (BumpMapEffect* fx : all) {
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
            // A new map part-way through the stream, of another size.
            const bool newMap = useMap && frame == 2;
            const int32_t mw = 1 + int32_t(rng() % (w + 5)), mh = 1 + int32_t(rng() % (h + 5));
            std::vector<uint8_t> next(size_t(mw) * mh * 3);
            for (uint8_t& b : next) b = uint8_t(rng());
            for (BumpMapEffect* fx : all) {
                for (const auto& v : values) fx->put(v[0], v[1]);
                if (restoredAmbient >= 0) fx->store(kBumpAmbient, restoredAmbient);
                if (newMap) {
                    ASSERT_EQ(fx->SetMapBuffer(next.data(), mw, mh), kMapOk);
                }
            }
            TestFrame in(w, h), expected(w, h);
            fillPatchy(in, rng);
            expected.fill(0x5A);
            reference.transform24(in.view(), expected.view());
            for (size_t k = 0; k < fast.size(); ++k) {
                TestFrame got(w, h);
                got.fill(0x5A);
                fast[k]->transform24(in.view(), got.view());
                const int64_t diff = test::firstDifference(got, expected);
                ASSERT_EQ(diff, -1)
                    << names[k] << " frame " << frame << " first difference at byte " << diff;
                ASSERT_TRUE(got.guardsIntact()) << names[k];
            }
        }
    }
}

}  // namespace
}  // namespace zk
