// The wedge finder and the row runs built from it against the arc tangent they
// replace, on every pixel of whole geometries and on directions placed on and
// beside the wedges' edges; the equal-byte proof against all 256 values.
#include "effects/maze/maze_wedge_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "effects/maze/maze_blend.h"
#include "effects/maze/maze_row_runs.h"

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
            }
        }
    }
}

// Every column of every row of a geometry from the runs rowRuns cuts: runs that
// follow each other across the row, each column's offset the arc tangent's
// sample. Rectangles at the frame's origin (an area) and away from it (a part of
// a frame), offsets from a positive and a negative stride.
TEST(MazeRowRuns, EveryColumnSamplesWhatTheArcTangentGives) {
    const Case cases[] = {{1920, 1080, 8, true}, {641, 479, 64, false}, {300, 301, 1, true},
                          {256, 256, 2, true},   {200, 90, -7, true},   {123, 77, 4096, false},
                          {64, 48, 4097, true},  {40, 30, 0, true},     {1, 1, 8, true},
                          {97, 203, 3, false},   {400, 300, 4, false},  {33, 700, 64, true}};
    for (const Case c : cases) {
        const int64_t stride = (c.width % 2 == 0 ? 1 : -1) * (3 * int64_t{c.width} + 40);
        const struct {
            WedgeRect rect;
            SamplePlace place;
        } shapes[] = {{areaRect(AreaRect{5, 2, c.width, c.height}), {2 * stride + 15, stride}},
                      {wholeFrameRect(3, 3 + c.width, 2, 2 + c.height, c.width + 9, c.height + 4),
                       {0, stride}}};
        for (const auto& [rect, place] : shapes) {
            const WedgeGeometry geometry(rect, MazeParams{c.divisions, c.centerBreak});
            const WedgeFinder finder(geometry, c.divisions);
            std::vector<MazeMap::Run> runs;
            int32_t guess = 0;
            for (int32_t y = rect.yBegin; y < rect.yEnd; ++y) {
                const double dy = geometry.rowOffset(y);
                rowRuns(finder, rect, place, y, dy, guess, runs);
                ASSERT_FALSE(runs.empty());
                ASSERT_EQ(runs.front().begin, 0);
                ASSERT_EQ(runs.back().end, c.width);
                for (size_t i = 0; i < runs.size(); ++i) {
                    ASSERT_LT(runs[i].begin, runs[i].end);
                    if (i > 0) {
                        ASSERT_EQ(runs[i].begin, runs[i - 1].end);
                    }
                }
                for (size_t i = 0; i < runs.size(); ++i)
                    for (int32_t x = runs[i].begin; x < runs[i].end; ++x) {
                        const WedgeSample s = geometry.sample(rect.xBegin + x, y, dy);
                        ASSERT_EQ(runs[i].sample + int64_t{runs[i].step} * (x - runs[i].begin),
                                  place.first + place.rowStride * s.sy + 3 * s.sx)
                            << c.width << "x" << c.height << " D=" << c.divisions << " column " << x
                            << " row " << y << " from " << rect.xBegin;
                    }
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

// The proof behind keepsEqualBytes against every byte value, on weights near 1,
// near 0 (where 1 − r rounds most) and anywhere; it must also tell most weights
// that keep every value, or equal bytes would go to the exact blend.
TEST(MazeBlend, TheEqualByteProofHoldsForEveryByteValue) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int kept = 0, proved = 0, lost = 0;
    for (int i = 0; i < 200000; ++i) {
        const double r = i % 4 == 0   ? 1.0 - std::ldexp(unit(rng), -int(rng() % 40))
                         : i % 4 == 1 ? std::ldexp(unit(rng), -int(rng() % 40))
                                      : unit(rng);
        bool all = true;
        for (int32_t q = 0; q < 256; ++q) all &= static_cast<int32_t>(q * r + q * (1.0 - r)) == q;
        if (keepsEqualBytes(r)) {
            ASSERT_TRUE(all) << "r " << r;
            ++proved;
        }
        (all ? kept : lost) += 1;
    }
    EXPECT_GT(lost, 0);
    EXPECT_GT(proved, kept * 9 / 10);
    for (const double r : {-0.0625, 1.0 + 0x1p-30, 2.0}) EXPECT_FALSE(keepsEqualBytes(r)) << r;
}

}  // namespace
}  // namespace zk::maze
