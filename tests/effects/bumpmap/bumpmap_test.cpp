/*
 * Compares the effect's output frames with those of BumpOracle, byte for byte, and pins chosen
 * lighting terms and shades to worked numbers. A scenario's settings are stored in a freshly
 * connected effect, streaming starts, and random frames pass through transform24; the oracle
 * shades a copy of the same input for comparison. Later tests change settings between frames, flip
 * the row order of the buffers, or take away what the effect needs to shade. Settings are stored
 * after connecting, because connecting clamps offsets stored earlier.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "effects/bumpmap/bumpmap_effect.h"
#include "tests/effects/bumpmap/bumpmap_oracle.h"
#include "tests/support/kernel_variants.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

using test::BumpOracle;
using test::BumpSettings;
using test::TestFrame;

// Goes through store instead of put, so values outside the put ranges reach the effect unclamped,
// such as the depth of 0 or the angle of -725 in kScenarios.
void storeSettings(BumpMapEffect& fx, const BumpSettings& s) {
    fx.store(kBumpLightAngle, s.angle);
    fx.store(kBumpElevation, s.elevation);
    fx.store(kBumpDepth, s.depth);
    fx.store(kBumpAmbient, s.ambient);
    fx.store(kBumpXOffset, s.xOffset);
    fx.store(kBumpYOffset, s.yOffset);
    fx.store(kBumpInvert, s.invert);
}

// A packed map of random pixels.
struct Map {
    int32_t width, height;
    std::vector<uint8_t> bytes;
    Map(int32_t w, int32_t h, uint32_t seed) : width(w), height(h), bytes(size_t(w) * h * 3) {
        // The top byte of each step is taken because the low bits of this kind of generator repeat
        // after short cycles. One seed gives one map.
        for (uint8_t& b : bytes) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    }
    // Points into bytes, so the map must outlive the view. Rows follow each other without padding.
    ConstFrameView view() const { return {bytes.data(), width, height, ptrdiff_t(width) * 3, 3}; }
};

// The expected output: the input, with the area (or the whole frame) shaded.
TestFrame expectedFrame(const TestFrame& in, ConstFrameView map, const BumpSettings& s,
                        std::optional<AreaRect> rect) {
    TestFrame expected(in.width(), in.height());
    std::memcpy(expected.data(), in.data(), in.bytes());
    // Without a rectangle the plain copy stands: the effect is then expected to pass the frame
    // through.
    if (rect) BumpOracle(map, s).apply(in.view(), expected.view(), *rect);
    return expected;
}

void expectSameFrame(const TestFrame& out, const TestFrame& expected) {
    EXPECT_TRUE(out.guardsIntact());
    const int64_t diff = test::firstDifference(out, expected);
    EXPECT_EQ(diff, -1) << "first difference at byte " << diff << " (row "
                        << diff / int64_t(out.layout().stride) << ")";
}

// Filled by position in kScenarios, so moving a member means rewriting the table. Members left out
// keep their defaults: {320, 240, {}} is a whole frame with default light and no map.
struct Scenario {
    int32_t width, height;
    BumpSettings s;
    int32_t mapWidth = 0, mapHeight = 0;  // 0: no map handed over
    bool useBuffer = false;
    bool areaOn = false;
    EffectArea area{};  // stored as it stands
};

void runScenario(const Scenario& c, const BumpMapKernels& kernels) {
    SCOPED_TRACE(::testing::Message()
                 << c.width << "x" << c.height << " angle=" << c.s.angle << " el=" << c.s.elevation
                 << " depth=" << c.s.depth << " amb=" << c.s.ambient << " off=" << c.s.xOffset
                 << "," << c.s.yOffset << " inv=" << c.s.invert << " map=" << c.mapWidth << "x"
                 << c.mapHeight << " use=" << c.useBuffer << " area=" << c.areaOn);
    BumpMapEffect fx(kernels);
    fx.connectInput(c.width, c.height);
    storeSettings(fx, c.s);
    fx.store(kBumpUseBuffer, c.useBuffer);
    fx.store(kBumpEffectAreaEnabled, c.areaOn);
    fx.store(kBumpLeft, c.area.left);
    fx.store(kBumpTop, c.area.top);
    fx.store(kBumpRight, c.area.right);
    fx.store(kBumpBottom, c.area.bottom);
    const Map map(std::max(c.mapWidth, 1), std::max(c.mapHeight, 1), 77);
    if (c.mapWidth > 0) {
        ASSERT_EQ(fx.SetMapBuffer(map.bytes.data(), c.mapWidth, c.mapHeight), kMapOk);
    }
    fx.startStreaming();

    // An area that areaInFrame turns down leaves rect empty, and the expected output is then the
    // input itself.
    const std::optional<AreaRect> rect =
        c.areaOn ? areaInFrame(c.area, c.width, c.height)
                 : std::optional<AreaRect>(AreaRect{0, 0, c.width, c.height});
    // Two frames: the bump source is rebuilt from each.
    for (uint32_t frame = 0; frame < 2; ++frame) {
        TestFrame in(c.width, c.height), out(c.width, c.height);
        // The frame number enters the seed, so where the frame is its own height map, heights kept
        // from frame 0 would give wrong shades in frame 1.
        in.fillRandom(uint32_t(c.width * 131 + c.height) + frame);
        out.fill(0xEE);
        fx.transform24(in.view(), out.view());
        // UseBuffer alone is not enough: with no map handed over, the frame serves as its own
        // height map.
        const bool mapShown = c.useBuffer && c.mapWidth > 0;
        expectSameFrame(out, expectedFrame(in, mapShown ? map.view() : in.view(), c.s, rect));
    }
}

const Scenario kScenarios[] = {
    {320, 240, {}},
    {33, 17, {0, 30, 65, 255, 0, 0, true}},
    {34, 18, {360, 90, 1, 100}},
    {35, 19, {200, 0, 7, 40}},
    {1, 9, {135, 45, 3, 50}},
    {9, 1, {135, 45, 3, 50}},
    {1, 1, {}},
    {2, 2, {300, 20, 65, 255}},
    {3, 2, {45, 60, 20, 10, 0, 0, true}},
    // Restored values the puts would never store.
    {21, 13, {135, 45, 0, 0}},
    {21, 13, {-725, -30, -7, 1000}},
    {21, 13, {90, 400, 5000, -50}},
    {21, 13, {10, 45, 2, INT_MAX}},
    {21, 13, {170, 70, 3, INT_MIN}},
    // Offsets of the frame as the map: inside, negative, beyond the frame.
    {21, 13, {135, 45, 3, 0, 5, -3}},
    {21, 13, {135, 45, 3, 0, -4, 6}},
    {21, 13, {135, 45, 3, 0, -40, 0}},
    {21, 13, {135, 45, 3, 0, 5000, -5000}},
    {21, 13, {135, 45, 3, 0, INT_MIN, INT_MAX}},
    // A supplied map, smaller and larger than the frame, and UseBuffer without a map.
    {40, 30, {}, 10, 10, true},
    {40, 30, {135, 45, 3, 30, 3, -2}, 10, 7, true},
    {21, 13, {250, 35, 9, 0, -6, 4}, 50, 40, true},
    {21, 13, {}, 10, 10, false},
    {21, 13, {}, 0, 0, true},
    // Effect areas: inside, touching every edge, one pixel, one column, one row, and
    // stored rectangles that are empty, inverted or reach outside the frame.
    {41, 31, {}, 0, 0, false, true, {5, 4, 25, 20}},
    {41, 31, {60, 50, 10, 80, 2, 3}, 12, 9, true, true, {3, 2, 30, 27}},
    {41, 31, {}, 0, 0, false, true, {0, 0, 41, 31}},
    {41, 31, {}, 0, 0, false, true, {40, 30, 41, 31}},
    {41, 31, {}, 0, 0, false, true, {7, 0, 8, 31}},
    {41, 31, {}, 0, 0, false, true, {0, 9, 41, 10}},
    {41, 31, {}, 0, 0, false, true, {10, 4, 10, 20}},
    {41, 31, {}, 0, 0, false, true, {20, 4, 10, 20}},
    {41, 31, {}, 0, 0, false, true, {10, 4, 50, 20}},
};

TEST(BumpMap, MatchesTheReliefRuleByteForByte) {
    for (const Scenario& c : kScenarios) runScenario(c, bumpMapReferenceKernels());
}

TEST(BumpMap, EveryVariantMatchesTheReliefRule) {
    test::forEachFastVariant(bumpMapKernelVariants(), [](const BumpMapKernels& k) {
        for (const Scenario& c : kScenarios) runScenario(c, k);
    });
}

TEST(BumpMap, LightingTermsOfTheNamedSettings) {
    const BumpLighting def = computeBumpLighting(135, 45, 3, false);
    // cos 135 * cos 45 is -0.5, and -0.5 * 255 = -127.5 is cut toward zero to -127; ly is the same
    // with the sign turned. sin 45 * 255 = 180.3 gives 180.
    EXPECT_EQ(def.lx, -127);
    EXPECT_EQ(def.ly, 127);
    EXPECT_EQ(def.lz, 180);
    // 1530 / 3 = 510; the two products below are 510 * 510 and 510 * 180.
    EXPECT_EQ(def.nz, 510);
    EXPECT_EQ(def.nz2, 260100);
    EXPECT_EQ(def.nzLz, 91800);
    EXPECT_NEAR(def.compensation, 0.7071, 1e-4);
    EXPECT_EQ(def.heights[0], 0);
    EXPECT_EQ(def.heights[200], 200);

    const BumpLighting top = computeBumpLighting(135, 90, 3, false);
    // With the light straight overhead the cosine of the elevation is all but zero, so the slope
    // terms drop out and only the upright one is left.
    EXPECT_EQ(top.lx, 0);
    EXPECT_EQ(top.ly, 0);
    EXPECT_EQ(top.lz, 255);
    EXPECT_EQ(top.compensation, 1.0);
    EXPECT_EQ(computeBumpLighting(135, 0, 3, false).lz, 0);
    EXPECT_EQ(computeBumpLighting(135, 45, 65, false).nz, 23);
    EXPECT_EQ(computeBumpLighting(135, 45, 1, false).nz, 1530);
    EXPECT_EQ(computeBumpLighting(135, 45, 0, false).nz, 1530);  // a restored 0 counts as 1
    const BumpLighting inverted = computeBumpLighting(135, 45, 3, true);
    // Inverting is folded into the height table as 255 - h, so 200 becomes 55.
    EXPECT_EQ(inverted.heights[0], 255);
    EXPECT_EQ(inverted.heights[200], 55);
}

TEST(BumpMap, LoadedLightingTakesEffectOnTheNextFrame) {
    // Loads store without a put; the lighting must still follow the stored values.
    const BumpSettings loads[] = {{300, 20, 9, 0}, {135, 45, 3, 0, 0, 0, true}, {10, 80, 65, 0}};
    BumpMapEffect fx;
    fx.connectInput(23, 11);
    fx.startStreaming();
    TestFrame in(23, 11), out(23, 11);
    in.fillRandom(5);
    // A frame with the defaults comes first, so lighting is already in use and the stores below
    // have to replace it.
    fx.transform24(in.view(), out.view());
    for (const BumpSettings& s : loads) {
        storeSettings(fx, s);
        fx.transform24(in.view(), out.view());
        expectSameFrame(out, expectedFrame(in, in.view(), s, AreaRect{0, 0, 23, 11}));
    }
}

TEST(BumpMap, UniformFrameWithDefaultsIsScaledBy180) {
    BumpMapEffect fx;
    fx.connectInput(17, 6);
    fx.startStreaming();
    for (const uint8_t v : {uint8_t(255), uint8_t(100), uint8_t(37), uint8_t(0)}) {
        TestFrame in(17, 6), out(17, 6);
        in.fill(v);
        fx.transform24(in.view(), out.view());
        // A flat frame has no slope, so each pixel is scaled by lz: 100 * 180 / 255 = 70 and 37 *
        // 180 / 255 = 26, both cut down.
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 17; ++x)
                for (int k = 0; k < 3; ++k) ASSERT_EQ(out.pixel(x, y)[k], v * 180 / 255) << x;
    }
}

// A white frame under a map whose heights step from 0 to 255 at column 8: the output
// bytes are the shades themselves.
TEST(BumpMap, VerticalStepEdgeShades205BesideTheStep) {
    constexpr int32_t W = 16, H = 8;
    std::vector<uint8_t> map(W * H * 3);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 8; x < W; ++x) std::memset(&map[(y * W + x) * 3], 255, 3);
    BumpMapEffect fx;
    fx.connectInput(W, H);
    fx.put(kBumpUseBuffer, 1);
    ASSERT_EQ(fx.SetMapBuffer(map.data(), W, H), kMapOk);
    fx.startStreaming();
    TestFrame in(W, H), out(W, H);
    in.fill(255);
    fx.transform24(in.view(), out.view());
    for (int32_t y = 0; y < H; ++y) {
        // At columns 7 and 8 the left minus right heights sum to 3 * -255 = -765 and the vertical
        // ones to 0. The light term is -127 * -765 + 91800 = 188955, the normal's length is
        // sqrt(765 * 765 + 510 * 510) = 919.4, and the quotient is cut to 205.
        EXPECT_EQ(out.pixel(7, y)[0], 205);
        EXPECT_EQ(out.pixel(8, y)[1], 205);
        EXPECT_EQ(out.pixel(3, y)[2], 180);  // flat
        EXPECT_EQ(out.pixel(0, y)[0], 180);  // column 0 despite its wrapped neighbour
        // The right neighbour wraps to column 0, so the slope is +765 and the light term 91800 -
        // 97155 = -5355. A negative term leaves only the ambient share, which is 0 here.
        EXPECT_EQ(out.pixel(15, y)[0], 0);   // facing away, no ambient share
    }
}

TEST(BumpMap, ColumnZeroIsAlwaysShadedWithLz) {
    // The second case has the light overhead, where lz is 255 and column 0 comes through unchanged
    // in spite of ambient 200.
    const BumpSettings cases[] = {{}, {0, 90, 65, 200}, {270, 10, 1, 0, 0, 0, true}};
    for (const BumpSettings& s : cases) {
        BumpMapEffect fx;
        fx.connectInput(37, 23);
        storeSettings(fx, s);
        fx.startStreaming();
        TestFrame in(37, 23), out(37, 23);
        in.fillRandom(3);
        fx.transform24(in.view(), out.view());
        const int32_t lz = BumpOracle(in.view(), s).lz();
        for (int32_t y = 0; y < 23; ++y)
            for (int k = 0; k < 3; ++k) ASSERT_EQ(out.pixel(0, y)[k], in.pixel(0, y)[k] * lz / 255);
    }
}

TEST(BumpMap, LightPutsShowFromTheNextFrame) {
    BumpMapEffect fx;
    fx.connectInput(29, 15);
    fx.startStreaming();
    TestFrame in(29, 15), out(29, 15);
    in.fillRandom(11);
    fx.transform24(in.view(), out.view());
    BumpSettings s;
    const struct {
        int field;
        int32_t value;
        int32_t BumpSettings::*member;
    } puts[] = {{kBumpLightAngle, 20, &BumpSettings::angle},
                {kBumpElevation, 70, &BumpSettings::elevation},
                {kBumpDepth, 40, &BumpSettings::depth},
                {kBumpAmbient, 90, &BumpSettings::ambient}};
    for (const auto& p : puts) {
        fx.put(p.field, p.value);
        // Settings add up: the frame for depth is also shaded with angle 20 and elevation 70.
        s.*p.member = p.value;
        fx.transform24(in.view(), out.view());
        expectSameFrame(out, expectedFrame(in, in.view(), s, AreaRect{0, 0, 29, 15}));
    }
    fx.put(kBumpInvert, 1);
    s.invert = true;
    fx.transform24(in.view(), out.view());
    expectSameFrame(out, expectedFrame(in, in.view(), s, AreaRect{0, 0, 29, 15}));
}

// Hosts hand over top-down buffers seen bottom-up through a negative stride.
TEST(BumpMap, TopDownViewsGiveTheSamePicture) {
    constexpr int32_t W = 23, H = 11;
    for (const bool areaOn : {false, true}) {
        TestFrame in(W, H), expected(W, H);
        in.fillRandom(17);
        const ptrdiff_t stride = ptrdiff_t(in.layout().stride);
        // Row y of the frame goes to row H - 1 - y of the buffer, so the two effects see equal
        // pictures through opposite strides.
        std::vector<uint8_t> topDownIn(in.bytes()), topDownOut(in.bytes());
        for (int32_t y = 0; y < H; ++y)
            std::memcpy(&topDownIn[(H - 1 - y) * stride], in.view().row(y), size_t(stride));
        BumpMapEffect a, b;
        for (BumpMapEffect* fx : {&a, &b}) {
            fx->connectInput(W, H);
            storeSettings(*fx, {100, 30, 5, 60, 3, -2});
            fx->store(kBumpEffectAreaEnabled, areaOn);
            fx->store(kBumpLeft, 2);
            fx->store(kBumpTop, 1);
            fx->store(kBumpRight, 20);
            fx->store(kBumpBottom, 9);
            fx->startStreaming();
        }
        a.transform24(in.view(), expected.view());
        b.transform24(viewTopDown(topDownIn.data(), W, H, stride),
                      viewTopDown(topDownOut.data(), W, H, stride));
        // The whole stride is compared, so any padding after the 69 pixel bytes must agree too.
        for (int32_t y = 0; y < H; ++y)
            ASSERT_EQ(0, std::memcmp(&topDownOut[(H - 1 - y) * stride], expected.view().row(y),
                                     size_t(stride)))
                << "row " << y << " area " << areaOn;
    }
}

TEST(BumpMap, PassesFramesThroughWithoutABumpSource) {
    TestFrame in(13, 7), out(13, 7);
    in.fillRandom(4);
    const auto passesThrough = [&](BumpMapEffect& fx) {
        // Zeroed first, so a copy left by an earlier call can't pass for a new one.
        out.fill(0);
        fx.transform24(in.view(), out.view());
        return test::firstDifference(out, in) == -1;
    };
    BumpMapEffect notStarted;
    EXPECT_TRUE(passesThrough(notStarted));
    // An effect area must not change that: without a stream the frame is still copied whole.
    notStarted.put(kBumpEffectAreaEnabled, 1);
    EXPECT_TRUE(passesThrough(notStarted));

    BumpMapEffect otherSize;  // streaming started for 1600 × 1600
    otherSize.startStreaming();
    EXPECT_TRUE(passesThrough(otherSize));

    // No memory for a bump source of this size: streaming starts, frames pass through.
    BumpMapEffect huge;
    // 3 * 2^60 bytes still fits a signed 64-bit count, so the size can be computed and it is the
    // allocation that fails.
    huge.connectInput(1 << 30, 1 << 30);
    huge.startStreaming();
    EXPECT_TRUE(passesThrough(huge));

    BumpMapEffect disabled;
    disabled.connectInput(13, 7);
    disabled.startStreaming();
    disabled.put(kBumpEnabled, 0);
    EXPECT_TRUE(passesThrough(disabled));
}

}  // namespace
}  // namespace zk
