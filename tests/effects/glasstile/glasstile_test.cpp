// The Glass Tile output against the closed form of the tile mapping.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effects/glasstile/glasstile_axis.h"
#include "effects/glasstile/glasstile_effect.h"
#include "tests/support/kernel_variants.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

using test::TestFrame;

// Source index of destination d: tile k = ⌊(d + g) / T⌋ anchored at k × T, the
// source walking R per destination; a tile size below 2 makes one tile at 0.
int64_t closedForm(int32_t T, int32_t R, int32_t d) {
    // Stored sizes of 1, 0 or less never reach the division below. The product is taken in 64 bits
    // because a stored factor of INT32_MAX doubles past 32 bits at d = 2.
    if (T < 2) return int64_t{d} * R;
    // Half a tile, rounded up, so the first tile shows only T / 2 destinations: with T = 5, g is 3
    // and d = 2 already belongs to the tile anchored at 5.
    const int64_t g = T - T / 2;
    // Dividing and multiplying back rounds d + g down to a multiple of T. Truncation equals the
    // floor because d is never negative here, and the 64-bit g keeps the sum from overflowing at T
    // = INT32_MAX.
    const int64_t anchor = (d + g) / T * T;
    // The anchor maps to itself and destinations before it step backwards. For T = 5, R = 2, d = 2
    // the anchor is 5 and the source 5 - 3 × 2 = -1, so callers must bound the result.
    return anchor + (d - anchor) * R;
}
// Rows hold the nearest edge at both ends. n must be at least 1, since the clamp needs its lower
// bound not to exceed its upper one.
int32_t rowSource(int32_t T, int32_t R, int32_t d, int32_t n) {
    return int32_t(std::clamp<int64_t>(closedForm(T, R, d), 0, n - 1));
}
// Columns differ from rows only past the end, where the destination shows its own index instead of
// the last one. With T = 5, R = 3, n = 8, d = 6 the source 8 is out of range and the result is 6.
int32_t columnSource(int32_t T, int32_t R, int32_t d, int32_t n) {
    const int64_t s = closedForm(T, R, d);
    return s < 0 ? 0 : s >= n ? d : int32_t(s);
}

// The walk keeps its position between calls, so next() is called once per destination in rising
// order. The values come back unbounded, negative ones included.
std::vector<int64_t> walk(int32_t T, int32_t R, int32_t n) {
    TileAxisWalk axis(T, R);
    std::vector<int64_t> out;
    for (int32_t d = 0; d < n; ++d) out.push_back(axis.next());
    return out;
}

TEST(GlassTileAxis, CounterEqualsTheClosedForm) {
    // Sizes from -3 to 1 take the single-tile branch. At T = 60 a new tile starts at 30, 90, 150,
    // 210 and 270, so 300 destinations cross several restarts even for the largest size.
    for (int32_t T = -3; T <= 60; ++T)
        for (const int32_t R : {-3, 0, 1, 2, 3, 5, 10, 11, 1000}) {
            const std::vector<int64_t> s = walk(T, R, 300);
            for (int32_t d = 0; d < 300; ++d)
                ASSERT_EQ(s[d], closedForm(T, R, d)) << "T " << T << " R " << R << " d " << d;
        }
    // Tile 4 restarts at d = 2 with anchor 4: 4 - 2 × 2 = 0, then 2, 4, 6 until the next restart
    // at d = 6.
    EXPECT_EQ(walk(4, 2, 8), (std::vector<int64_t>{0, 2, 0, 2, 4, 6, 4, 6}));
    EXPECT_EQ(walk(5, 2, 8), (std::vector<int64_t>{0, 2, -1, 1, 3, 5, 7, 4}));
    EXPECT_EQ(walk(2, 2, 6), (std::vector<int64_t>{0, 0, 2, 2, 4, 4}));
    // Stored extremes: one tile at 0, sources in 64 bits.
    for (const int32_t T : {INT32_MIN, -2, 1})
        EXPECT_EQ(walk(T, INT32_MAX, 3).back(), 2 * int64_t{INT32_MAX}) << T;
    // Half of this tile is over a thousand million destinations, so the first three all stay in
    // tile 0 and the last is 2 × R.
    EXPECT_EQ(walk(INT32_MAX, INT32_MIN, 3).back(), 2 * int64_t{INT32_MIN});
}

// A frame whose every pixel tells its own position (sizes below 256).
TestFrame positionFrame(int32_t w, int32_t h) {
    TestFrame f(w, h);
    f.fill(0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            f.pixel(x, y)[0] = uint8_t(x);
            f.pixel(x, y)[1] = uint8_t(y);
        }
    return f;
}

// Output of an 8 × 8 frame through square tiles: source column and row per position.
std::pair<std::vector<int>, std::vector<int>> axesOf8x8(int32_t tile, int32_t refraction) {
    GlassTileEffect tiles;
    tiles.connectInput(8, 8);
    // The puts clamp, so only tiles of 2 to 50 and refractions of 2 to 10 arrive here unchanged.
    tiles.put(kGlassTileTileWidth, tile);
    tiles.put(kGlassTileTileHeight, tile);
    tiles.put(kGlassTileRefraction, refraction);
    TestFrame in = positionFrame(8, 8), out(8, 8);
    tiles.transform24(in.view(), out.view());
    std::vector<int> columns, rows;
    for (int32_t d = 0; d < 8; ++d) {
        // One row gives the columns and one column gives the rows. The inner loop ties every other
        // row and column to the first, so these samples stand for the whole frame.
        columns.push_back(out.pixel(d, 7)[0]);
        rows.push_back(out.pixel(7, d)[1]);
        for (int32_t e = 0; e < 8; ++e) {
            EXPECT_EQ(out.pixel(d, e)[0], out.pixel(d, 0)[0]);  // columns map alike on every row
            EXPECT_EQ(out.pixel(e, d)[1], out.pixel(0, d)[1]);  // rows alike in every column
        }
    }
    return {columns, rows};
}

TEST(GlassTile, WorkedExamplesOnBothAxes) {
    const std::vector<int> fours{0, 2, 0, 2, 4, 6, 4, 6};
    EXPECT_EQ(axesOf8x8(4, 2), std::pair(fours, fours));
    // Tile 5, factor 3: sources 0, 3, -4, -1, 2, 5, 8, 1. Negative sources take index 0
    // on both axes; source 8 is past the axis: the column shows its own index 6, the
    // row the last row 7.
    EXPECT_EQ(axesOf8x8(5, 3), std::pair(std::vector<int>{0, 3, 0, 0, 2, 5, 6, 1},
                                         std::vector<int>{0, 3, 0, 0, 2, 5, 7, 1}));
}

struct Scenario {
    int32_t width, height, tileWidth, tileHeight, refraction;
    bool areaOn = false;
    EffectArea area = {};  // stored as is: Left, Top, Right, Bottom
};

void runScenario(const Scenario& s, const GlassTileKernels& kernels) {
    SCOPED_TRACE(::testing::Message()
                 << s.width << "x" << s.height << " tiles " << s.tileWidth << "x" << s.tileHeight
                 << " R " << s.refraction << " area " << s.areaOn << " " << s.area.left << ","
                 << s.area.top << "," << s.area.right << "," << s.area.bottom);
    GlassTileEffect tiles(kernels);
    tiles.connectInput(s.width, s.height);
    // The position in this array is the field number, and the tile height comes before the width,
    // unlike in Scenario.
    const int32_t values[] = {1,
                              s.areaOn,
                              s.area.left,
                              s.area.top,
                              s.area.right,
                              s.area.bottom,
                              s.tileHeight,
                              s.tileWidth,
                              s.refraction};
    // Stores rather than puts, so that values such as INT32_MIN reach the filter without clamping.
    for (int f = 0; f < 9; ++f) tiles.store(f, values[f]);

    TestFrame in(s.width, s.height), out(s.width, s.height), expected(s.width, s.height);
    // The seed depends only on the scenario, which makes a failure repeatable. The extreme
    // settings are added as unsigned numbers, where overflow wraps.
    in.fillRandom(uint32_t(s.width * 17 + s.height * 3) + uint32_t(s.tileWidth) +
                  uint32_t(s.refraction));
    out.fill(0x5A);
    // Starting from a copy of the input means everything outside the area is expected unchanged,
    // and the whole frame when there is no usable area.
    std::memcpy(expected.data(), in.data(), in.bytes());
    const auto rect = s.areaOn ? areaInFrame(s.area, s.width, s.height)
                               : std::optional(AreaRect{0, 0, s.width, s.height});
    if (rect)
        for (int32_t y = 0; y < rect->height; ++y)
            for (int32_t x = 0; x < rect->width; ++x) {
                // x and y count from the rectangle's corner and the bounds are its own size, so
                // the grid starts at the corner and no source leaves the area.
                const int32_t sx = columnSource(s.tileWidth, s.refraction, x, rect->width);
                const int32_t sy = rowSource(s.tileHeight, s.refraction, y, rect->height);
                std::memcpy(expected.pixel(rect->x0 + x, rect->y0 + y),
                            in.view().pixel(rect->x0 + sx, rect->y0 + sy), 3);
            }
    tiles.transform24(in.view(), out.view());
    ASSERT_TRUE(out.guardsIntact());
    const int64_t diff = test::firstDifference(out, expected);
    EXPECT_EQ(diff, -1) << "first difference at byte " << diff;
}

TEST(GlassTile, MatchesTheClosedFormByteForByte) {
    // In the 37 × 23 frame with tiles 1 × 0 and factor 2, column 19 would need source 38 and shows
    // itself, while row 12 would need 24 and shows the last row, 22.
    const Scenario scenarios[] = {
        {64, 48, 20, 20, 2},
        {63, 47, 7, 6, 3},
        {1, 1, 20, 20, 2},
        {1, 29, 4, 3, 5},
        {29, 1, 3, 4, 5},
        {175, 9, 11, 2, 10},  // 525 pixel bytes in rows of 528
        // Stored values no put can give.
        {37, 23, 1, 0, 2},
        {37, 23, -5, INT32_MIN, 3},
        {37, 23, 51, 1000, 2},
        {37, 23, INT32_MAX, 5, 2},
        {37, 23, 6, 6, 1},
        {37, 23, 6, 6, 0},
        {37, 23, 6, 6, -4},
        {37, 23, 6, 6, 11},
        {37, 23, 1, 1, INT32_MAX},
        {37, 23, 8, 8, INT32_MIN},
        // Effect areas: inside, touching the edges, one pixel, empty, inverted, outside.
        {64, 32, 4, 4, 2, true, {10, 5, 50, 25}},
        {64, 32, 5, 7, 3, true, {0, 0, 64, 32}},
        {64, 32, 5, 7, 3, true, {0, 20, 9, 32}},
        {64, 32, 5, 7, 3, true, {63, 31, 64, 32}},
        {64, 32, 5, 7, 3, true, {10, 5, 10, 25}},
        {64, 32, 5, 7, 3, true, {30, 5, 10, 25}},
        {64, 32, 5, 7, 3, true, {10, 5, 65, 25}},
        {175, 9, 11, 2, 10, true, {40, 1, 150, 9}},
    };
    for (const KernelVariant<GlassTileKernels>& v :
         test::runnableVariants(glassTileKernelVariants()))
        for (const Scenario& s : scenarios) runScenario(s, v.table);
}

// Pairing tile with 52 - tile runs one axis up from 2 to 50 while the other runs down, so both
// axes meet every size with every refraction.
TEST(GlassTile, EveryTileSizeAndRefractionInRange) {
    for (const KernelVariant<GlassTileKernels>& v :
         test::runnableVariants(glassTileKernelVariants()))
        for (int32_t tile = 2; tile <= 50; ++tile)
            for (int32_t refraction = 2; refraction <= 10; ++refraction) {
                runScenario({53, 41, tile, 52 - tile, refraction}, v.table);
                runScenario({52, 40, 52 - tile, tile, refraction, true, {3, 2, 50, 37}}, v.table);
            }
}

TEST(GlassTile, AreaGridStartsAtTheAreasCorner) {
    GlassTileEffect tiles;
    tiles.connectInput(64, 32);
    tiles.put(kGlassTileEffectAreaEnabled, 1);
    // Right and Bottom go first because their defaults are 1: a Left of 10 or a Top of 5 would lie
    // beyond them.
    tiles.put(kGlassTileRight, 50);
    tiles.put(kGlassTileBottom, 25);
    tiles.put(kGlassTileLeft, 10);
    tiles.put(kGlassTileTop, 5);
    tiles.put(kGlassTileTileWidth, 4);
    tiles.put(kGlassTileTileHeight, 4);
    TestFrame in = positionFrame(64, 32), out(64, 32);
    tiles.transform24(in.view(), out.view());
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const uint8_t* p = out.pixel(x, y);
            // Area rows count from the opposite edge to memory rows: Bottom 25 of 32 gives first
            // row 7, and Top 5 gives end row 27.
            if (x < 10 || x >= 50 || y < 7 || y >= 27) {  // memory rows 7 .. 26 change
                EXPECT_EQ(std::pair(int(p[0]), int(p[1])), std::pair(x, y));
                continue;
            }
            // Local sources 0, 2, 0, 2, 4, 6, 4, 6, ... from the area's corner.
            const int32_t lx = x - 10, ly = y - 7;
            // The 40 and 20 are the area's size, 50 - 10 and 25 - 5. The factor 2 is the default
            // refraction, which this test leaves alone.
            EXPECT_EQ(p[0], 10 + columnSource(4, 2, lx, 40)) << x << "," << y;
            EXPECT_EQ(p[1], 7 + rowSource(4, 2, ly, 20)) << x << "," << y;
        }
    // A grid anchored at the frame's corner would give 12 and 14 here instead of 10 and 12.
    EXPECT_EQ(out.pixel(12, 7)[0], 10);
    EXPECT_EQ(out.pixel(13, 7)[0], 12);
}

TEST(GlassTile, DisabledFilterCopiesTheFrame) {
    GlassTileEffect tiles;
    tiles.connectInput(9, 7);
    tiles.put(kGlassTileEnabled, 0);
    TestFrame in(9, 7), out(9, 7);
    // Enabled, the default tile of 20 with factor 2 would take column 1 from column 2, so equal
    // frames show that the switch is obeyed.
    in.fillRandom(3);
    tiles.transform24(in.view(), out.view());
    EXPECT_EQ(test::firstDifference(in, out), -1);
}

}  // namespace
}  // namespace zk
