// The wedge finder against the arc tangent it replaces, on every pixel of whole
// geometries and on directions placed on and beside the wedges' edges; the
// odd-value test of the equal-byte weights against all 256 values.
#include "effects/maze/maze_wedge_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "core/cpu_features.h"
#include "effects/maze/maze_blend.h"

namespace zk::maze {
namespace {

void expectSameSample(const WedgeSample& a, const WedgeSample& b, const char* what, double dx,
                      double dy) {
    ASSERT_TRUE(a.sx == b.sx && a.sy == b.sy && a.r == b.r)
        << what << " dx " << dx << " dy " << dy << ": " << a.sx << "," << a.sy << " against "
        << b.sx << "," << b.sy;
}

// What WedgeGeometry::sample computes for offsets dx and dy, from the arc tangent.
WedgeSample arcTangentSample(const WedgeGeometry& g, int32_t x, int32_t y, double dx, double dy) {
    const double A = g.angleOf(g.wedgeOf(dx, dy));
    return g.sampleAt(x, y, dx, dy, std::cos(A), std::sin(A));
}

struct Case {
    int32_t width, height, divisions;
    bool centerBreak;
};

TEST(MazeWedgeFinder, EveryPixelSamplesWhatTheArcTangentGives) {
    const Case cases[] = {{1920, 1080, 8, true}, {641, 479, 64, false}, {300, 301, 1, true},
                          {256, 256, 2, true},   {200, 90, -7, true},   {123, 77, 4096, false},
                          {64, 48, 4097, true},  {40, 30, 0, true},     {1, 1, 8, true},
                          {97, 203, 3, false}};
    for (const Case c : cases) {
        const WedgeRect rect = areaRect(AreaRect{0, 0, c.width, c.height});
        const WedgeGeometry geometry(rect, MazeParams{c.divisions, c.centerBreak});
        const WedgeFinder finder(geometry, c.divisions);
        for (int32_t y = 0; y < c.height; ++y) {
            const double dy = geometry.rowOffset(y);
            int32_t guess = 0;
            for (int32_t x = 0; x < c.width; ++x) {
                const double dx = geometry.columnOffset(x);
                expectSameSample(finder.sample(x, y, dx, dy, guess), geometry.sample(x, y, dy),
                                 "pixel", dx, dy);
#if defined(__x86_64__)
                // Four from every fourth pixel, in the wedge just found and its neighbours.
                if ((detectedCpuFeatures() & kCpuAvx2) == 0 || x % 4 != 0 || x + 4 > c.width)
                    continue;
                for (const int32_t k : {guess - 1, guess, guess + 1}) {
                    int32_t sx[4], sy;
                    if (!positionsInWedgeAvx2(finder, geometry.terms(), k, x, y, dy, sx, sy))
                        continue;
                    for (int i = 0; i < 4; ++i) {
                        const WedgeSample s = geometry.sample(x + i, y, dy);
                        ASSERT_TRUE(s.sx == sx[i] && s.sy == sy)
                            << "four from " << x << "," << y << " in wedge " << k;
                    }
                }
#endif
            }
        }
    }
}

// Directions within a few roundings of an edge, where the margins decide.
TEST(MazeWedgeFinder, DirectionsOnTheEdgesSampleWhatTheArcTangentGives) {
    std::mt19937_64 rng(26);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const int32_t divisions : {1, 2, 3, 8, 64, 1000, -5}) {
        const WedgeRect rect = areaRect(AreaRect{0, 0, 4000, 3000});
        const WedgeGeometry geometry(rect, MazeParams{divisions, true});
        const WedgeFinder finder(geometry, divisions);
        for (int i = 0; i < 20000; ++i) {
            const int32_t edge =
                int32_t(rng() % (2 * std::abs(divisions) + 1)) - std::abs(divisions);
            const double angle = edge / geometry.wedgesPerRadian() *
                                 (1.0 + (unit(rng) - 0.5) * std::ldexp(1.0, -int(rng() % 52)));
            const double radius = unit(rng);
            const double dx = radius * std::cos(angle), dy = radius * std::sin(angle);
            int32_t guess = edge;
            expectSameSample(finder.sample(7, 9, dx, dy, guess),
                             arcTangentSample(geometry, 7, 9, dx, dy), "edge", dx, dy);
        }
    }
}

TEST(MazeBlend, OddByteValuesDecideTheEqualByteWeights) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int kept = 0, lost = 0;
    for (int i = 0; i < 200000; ++i) {
        const double r = i % 4 == 0 ? 1.0 - std::ldexp(unit(rng), -int(rng() % 40)) : unit(rng);
        bool all = true;
        for (int32_t q = 0; q < 256; ++q) all &= static_cast<int32_t>(q * r + q * (1.0 - r)) == q;
        for (const CpuFeatures level : {CpuFeatures{0}, kCpuAvx2, kCpuAvx2 | kCpuAvx512})
            if ((level & ~detectedCpuFeatures()) == 0) {
                ASSERT_EQ(keepsEqualBytesWith(r, level), all) << "r " << r << " level " << level;
            }
        (all ? kept : lost) += 1;
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(lost, 0);
}

}  // namespace
}  // namespace zk::maze
