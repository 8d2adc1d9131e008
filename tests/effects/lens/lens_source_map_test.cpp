// The source map, built from the closed-form estimate with exact fallbacks, one
// column at a time, four in vector lanes, or eight in single precision, holds for every pixel of
// every geometry here the source refractPoint gives.
#include "effects/lens/lens_source_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "effects/lens/lens_geometry.h"
#include "effects/lens/lens_map_single.h"
#include "effects/lens/lens_refraction_estimate.h"

namespace zk {
namespace {

struct Geometry {
    int32_t width, height, refraction;
};

// Wide and tall lenses, odd and even sizes, unit, near-unit, usual and extreme
// indices (a stored refraction may be any value).
constexpr Geometry kGeometries[] = {
    {1920, 1080, 20}, {1281, 719, 11},   {3, 2000, 100}, {777, 555, 2147483647},
    {640, 480, 10},   {1001, 1001, 157}, {1, 1, 20},     {2, 5, -40},
    {1080, 1920, 13}, {333, 64, 1000},   {4000, 3, 25},
};

// The fixed geometries and random ones: sizes up to 1500 and refractions over the
// setting's range, where the single-precision decisions' bound is tightest.
std::vector<Geometry> geometries() {
    std::vector<Geometry> all(std::begin(kGeometries), std::end(kGeometries));
    std::mt19937 rng(2026);
    for (int i = 0; i < 6; ++i)
        all.push_back(
            {int32_t(1 + rng() % 1500), int32_t(1 + rng() % 1500), int32_t(10 + rng() % 151)});
    return all;
}

TEST(LensSourceMap, EveryPixelHoldsTheSourceRefractPointGives) {
    const auto pool = makeThreadPoolExecutor(4);
    for (const CpuFeatures level : {CpuFeatures{0}, kCpuAvx2}) {
        if ((level & ~detectedCpuFeatures()) != 0) continue;
        for (const Geometry c : geometries()) {
            const ptrdiff_t stride = ptrdiff_t{c.width} * 3 + 5;
            LensSourceMap map;
            ASSERT_TRUE(map.prepare(c.width, c.height, c.refraction, -stride, *pool, level));
            const LensGeometry g = LensGeometry::of(c.width, c.height);
            const double index = refractiveIndex(c.refraction);
            for (int32_t y = 0; y < c.height; ++y) {
                const float dy = lensRowOffset(g, y);
                const int32_t* row = map.offsets(y);
                int32_t begin = c.width, end = 0;
                for (int32_t x = 0; x < c.width; ++x) {
                    if (!insideLens(lensColumn(g, x), dy)) continue;
                    begin = std::min(begin, x);
                    end = x + 1;
                }
                // The map keeps the offsets of its spans, and every pixel inside the
                // lens lies in its row's span.
                for (int32_t x = begin; x < end; ++x) {
                    const LensColumn column = lensColumn(g, x);
                    ASSERT_TRUE(insideLens(column, dy)) << "pixel " << x << "," << y;
                    const LensSource s = lensSource(g, refractPoint(g, column.dx, dy, index));
                    const auto expected = static_cast<int32_t>(s.y * -stride + ptrdiff_t{s.x} * 3);
                    ASSERT_EQ(row[x], expected)
                        << c.width << "x" << c.height << " refraction " << c.refraction << " pixel "
                        << x << "," << y << " level " << level;
                }
                const LensSourceMap::Span span = map.span(y);
                EXPECT_EQ(span.end, end) << c.width << "x" << c.height << " row " << y;
                if (end > 0) {
                    EXPECT_EQ(span.begin, begin) << c.width << "x" << c.height << " row " << y;
                }
            }
        }
    }
}

// The trigonometric refraction lies within the estimate's bound, with room to
// spare, over random points from the centre to the rim and indices from 1 up.
TEST(LensSourceMap, RefractionLiesWellWithinTheEstimatesBound) {
    std::mt19937_64 rng(26);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int32_t refractions[] = {10, 11, 12, 15, 20, 37, 100, 1000, 2147483647};
    double worst = 0.0;
    for (int i = 0; i < 400000; ++i) {
        const double radius = std::ldexp(1.0, 1 + int(rng() % 12));  // 2 .. 4096 pixels
        const double d = std::round((unit(rng) * 2.0 - 1.0) * radius * 2.0) * 0.5;
        // Surface heights over the whole lens, many of them close to the rim.
        const double q = i % 2 ? unit(rng) : std::pow(unit(rng), 12.0);
        const double z = radius * std::sqrt(q);
        const double index = refractiveIndex(refractions[rng() % std::size(refractions)]);
        lens::AxisEstimate e;
        if (z == 0.0 || !lens::estimateAxis(d, z, 1.0 / z, lens::IndexTerms::of(index), e))
            continue;
        const double error = std::fabs(refractAxis(d, z, index) - e.v);
        ASSERT_LE(error, e.tol) << "d " << d << " z " << z << " index " << index;
        worst = std::max(worst, error / e.tol);
    }
    EXPECT_LT(worst, 1.0 / 16);
}

// The same in single precision (lens_map_single.h): the trigonometric refraction
// at refractPoint's surface height lies within the tolerance of the estimate made
// from the single-precision height, with room to spare, over random pixels of
// random lenses up to 8000 pixels wide.
TEST(LensSourceMap, RefractionLiesWellWithinTheSinglePrecisionBound) {
    std::mt19937_64 rng(2026);
    const int32_t refractions[] = {10, 11, 12, 15, 20, 37, 100, 160, 1000, 2147483647};
    double worst = 0.0;
    int claimed = 0;
    for (int i = 0; i < 400000; ++i) {
        const int32_t width = int32_t(1 + rng() % 8000);
        const int32_t height = int32_t(1 + rng() % std::min<int64_t>(8000, (1 << 26) / width));
        ASSERT_TRUE(lens::SingleTerms::fits(width, height));
        const LensGeometry g = LensGeometry::of(width, height);
        const int32_t x = int32_t(rng() % uint64_t(width)), y = int32_t(rng() % uint64_t(height));
        const LensColumn column = lensColumn(g, x);
        const float dy = lensRowOffset(g, y);
        if (!insideLens(column, dy)) continue;
        const double index = refractiveIndex(refractions[rng() % std::size(refractions)]);
        const lens::SingleTerms t = lens::SingleTerms::of(width, height, index, width * 3);
        lens::SinglePoint p;
        if (!lens::singlePoint(lens::singleColumn(width, height, column.dx, t),
                               lens::singleRow(width, dy, t), t, p))
            continue;
        ++claimed;
        // The surface height as refractPoint computes it.
        const double px = column.dx, py = dy, rx = g.rx, ry = g.ry;
        const double z = double(g.R) * std::sqrt(1.0 - px * px / (rx * rx) - py * py / (ry * ry));
        for (const auto& [d, axis] : {std::pair{px, p.x}, std::pair{py, p.y}}) {
            const double error = std::fabs(refractAxis(d, z, index) - double(axis.v));
            ASSERT_LE(error, axis.tol)
                << width << "x" << height << " pixel " << x << "," << y << " index " << index;
            worst = std::max(worst, error / axis.tol);
        }
    }
    EXPECT_GT(claimed, 200000);
    EXPECT_LT(worst, 0.5);  // 0.16 measured
}

}  // namespace
}  // namespace zk
