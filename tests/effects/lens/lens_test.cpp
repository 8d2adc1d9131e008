// The Lens output against a per-pixel restatement of the lens rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effects/lens/lens_effect.h"
#include "effects/lens/lens_geometry.h"
#include "tests/support/kernel_variants.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

using test::TestFrame;

// Where the lens inscribed in a w × h rectangle takes pixel (x, y) from, or false
// when the pixel lies outside the lens. Single precision for the ellipse, double
// for the refraction; an index below 1 counts as 1.
bool oracleSource(int32_t w, int32_t h, int32_t refraction, int32_t x, int32_t y, int32_t& sx,
                  int32_t& sy) {
    // The lens fills the rectangle: its radii are half the width and half the height, and an odd
    // size gives a half, such as 50.5 for 101.
    const float rx = w * 0.5f, ry = h * 0.5f;
    const float rx2 = rx * rx, ry2 = ry * ry;
    // Offsets are measured at pixel centres, and dy grows upwards while y grows downwards. In a
    // 101 × 61 frame, pixel (50, 30) has both offsets exactly 0.
    const float dx = float(x) - rx + 0.5f, dy = ry - float(y) - 0.5f;
    const float dx2 = dx * dx, dy2 = dy * dy;
    // The ellipse equation solved for dy². Precision and order of operations matter: for pixels on
    // or next to the rim, rounding alone decides which side they fall on.
    const float limit = ry2 - dx2 * ry2 / rx2;
    if (!(dy2 < limit)) return false;
    // The setting holds tenths of the refractive index: 20 means 2.0 and 160 means 16.0.
    const double n = refraction < 10 ? 1.0 : refraction * 0.1;
    const double q = 1 - double(dx) * dx / (double(rx) * rx) - double(dy) * dy / (double(ry) * ry);
    // The height of the lens surface above this pixel, with the shorter radius as the height at
    // the centre. The test on q keeps a rounding result at or below 0 out of the square root.
    const double z = q > 0 ? double(std::min(rx, ry)) * std::sqrt(q) : 0.0;
    // Bends one axis at a time; both axes share the height z.
    const auto bend = [&](double d) {
        // With z = 0 and d = 0 the division below would be 0 / 0.
        if (z == 0) return float(d);
        // The tilt of the surface along this axis, whose sine is d / √(d² + z²). For d = 25 and z
        // = 43.3 it is 30 degrees.
        const double a = M_PI / 2 - std::acos(d / std::sqrt(d * d + z * z));
        // The ray refracts to asin(sin a / n) and drifts sideways by z times the tangent of the
        // difference. For 30 degrees and n = 2 that is 43.3 × tan 15.5°, about 12, so offset 25
        // comes from about 13.
        return float(d - z * std::tan(a - std::asin(std::sin(a) / n)));
    };
    // The conversion cuts off the fraction. An unbent ray gives x + 0.5 and so x itself, which is
    // why the half from the pixel centre is not taken back.
    sx = int32_t(bend(dx) + rx);
    sy = int32_t(ry - bend(dy));
    return true;
}

struct Scenario {
    int32_t width, height, refraction;
    bool keep;
    bool areaOn;
    EffectArea area;  // stored as is: Left, Top, Right, Bottom
};

// The whole expected output frame of a scenario.
void expectedFrame(const Scenario& s, const TestFrame& in, TestFrame& expected) {
    // Without a usable area there is no lens at all, but the choice of surroundings below still
    // applies to the whole frame.
    const auto rect = s.areaOn ? areaInFrame(s.area, s.width, s.height)
                               : std::optional(AreaRect{0, 0, s.width, s.height});
    std::memcpy(expected.data(), in.data(), in.bytes());
    if (!s.keep) {
        // With an area the row fill bytes turn white too; without one only width × 3 bytes per row
        // do, and the fill bytes keep the input's values.
        if (s.areaOn)
            expected.fill(255);
        else
            for (int32_t y = 0; y < s.height; ++y)
                std::memset(expected.pixel(0, y), 255, size_t(s.width) * 3);
    }
    if (!rect) return;
    for (int32_t y = 0; y < rect->height; ++y)
        for (int32_t x = 0; x < rect->width; ++x) {
            int32_t sx, sy;
            // Pixels outside the ellipse keep the background laid down above, either input or
            // white.
            if (!oracleSource(rect->width, rect->height, s.refraction, x, y, sx, sy)) continue;
            // Checked before the copy, which reads the input at this very position.
            ASSERT_TRUE(sx >= 0 && sx < rect->width && sy >= 0 && sy < rect->height)
                << "source " << sx << "," << sy << " of " << x << "," << y;
            std::memcpy(expected.pixel(rect->x0 + x, rect->y0 + y),
                        in.view().pixel(rect->x0 + sx, rect->y0 + sy), 3);
        }
}

void runScenario(const Scenario& s, const LensKernels& kernels) {
    SCOPED_TRACE(::testing::Message()
                 << s.width << "x" << s.height << " refraction " << s.refraction << " keep "
                 << s.keep << " area " << s.areaOn << " " << s.area.left << "," << s.area.top << ","
                 << s.area.right << "," << s.area.bottom);
    LensEffect lens(kernels);
    lens.connectInput(s.width, s.height);
    // Stores do not clamp, so indexes such as 9, 161 and INT32_MIN and inverted areas reach the
    // kernels as the scenario lists them.
    lens.store(kLensRefraction, s.refraction);
    lens.store(kLensKeepOriginalSurroundings, s.keep);
    lens.store(kLensEffectAreaEnabled, s.areaOn);
    lens.store(kLensLeft, s.area.left);
    lens.store(kLensTop, s.area.top);
    lens.store(kLensRight, s.area.right);
    lens.store(kLensBottom, s.area.bottom);

    TestFrame in(s.width, s.height), out(s.width, s.height), expected(s.width, s.height);
    in.fillRandom(uint32_t(s.width * 131 + s.height * 7) + uint32_t(s.refraction));
    // A value other than the white of the surroundings, so that a white pixel the filter failed to
    // paint shows up in the comparison.
    out.fill(0x3C);
    expectedFrame(s, in, expected);
    lens.transform24(in.view(), out.view());
    ASSERT_TRUE(out.guardsIntact());
    const int64_t diff = test::firstDifference(out, expected);
    EXPECT_EQ(diff, -1) << "first difference at byte " << diff;
}

TEST(Lens, MatchesTheLensRuleByteForByte) {
    // In the 1 × 1 frame dx and dy are 0 and the limit is 0.25, so the only pixel lies inside the
    // lens and shows itself, even with the surroundings off.
    const Scenario scenarios[] = {
        {64, 48, 20, true, false, {}},
        {63, 47, 20, false, false, {}},
        {48, 64, 160, true, false, {}},
        {47, 65, 37, false, false, {}},
        {1, 1, 20, false, false, {}},
        {1, 17, 80, false, false, {}},
        {17, 1, 80, true, false, {}},
        {2, 2, 160, false, false, {}},
        // Pixels exactly on the rim (dy² equal to the limit) count as outside.
        {83, 84, 20, false, false, {}},
        {79, 260, 50, false, false, {}},
        // Sizes where the inside limit in double precision would take in rim pixels.
        {89, 194, 20, false, false, {}},
        {158, 248, 90, true, true, {0, 0, 158, 248}},
        // Stored values no put can give: an index below 1 counts as 1.
        {31, 23, 9, false, false, {}},
        {31, 23, 0, true, false, {}},
        {31, 23, -40, false, false, {}},
        {31, 23, INT32_MIN, false, false, {}},
        {31, 23, 161, false, false, {}},
        {31, 23, INT32_MAX, false, false, {}},
        // Effect areas: inside, touching the edges, one pixel, empty, inverted, outside.
        {40, 30, 20, true, true, {5, 4, 31, 21}},
        {40, 30, 45, false, true, {5, 4, 31, 21}},
        {41, 31, 20, false, true, {0, 0, 41, 31}},
        {41, 31, 120, true, true, {0, 10, 17, 31}},
        {41, 31, 20, false, true, {40, 30, 41, 31}},
        {41, 31, 20, false, true, {10, 4, 10, 20}},
        {41, 31, 20, true, true, {20, 4, 10, 20}},
        {41, 31, 20, false, true, {10, 4, 50, 20}},
        {41, 31, 5, false, true, {3, 2, 38, 29}},
        // Rows of 525 pixel bytes padded to 528: the area is addressed by the stride.
        {175, 9, 30, true, true, {40, 1, 150, 9}},
        {175, 9, 30, false, false, {}},
    };
    for (const KernelVariant<LensKernels>& v : test::runnableVariants(lensKernelVariants()))
        for (const Scenario& s : scenarios) runScenario(s, v.table);
}

TEST(Lens, EveryRefractionInRange) {
    for (const KernelVariant<LensKernels>& v : test::runnableVariants(lensKernelVariants()))
        for (int32_t refraction = 10; refraction <= 160; ++refraction) {
            // Each index runs once over a whole frame with white surroundings and once in a 19 ×
            // 27 area that keeps the input around it.
            runScenario({26, 19, refraction, false, false, {}}, v.table);
            runScenario({23, 30, refraction, true, true, {2, 1, 21, 28}}, v.table);
        }
}

TEST(Lens, SourcesStayInTheRectangle) {
    for (int32_t w = 1; w <= 40; ++w)
        for (int32_t h = 1; h <= 40; ++h) {
            // Here the effect's own geometry functions are called directly, without a frame, which
            // makes it cheap to try every size up to 40 × 40.
            const LensGeometry g = LensGeometry::of(w, h);
            for (const int32_t refraction : {INT32_MIN, 9, 10, 11, 17, 160, 161, INT32_MAX}) {
                const double index = refractiveIndex(refraction);
                for (int32_t x = 0; x < w; ++x)
                    for (int32_t y = 0; y < h; ++y) {
                        const LensColumn column = lensColumn(g, x);
                        const float dy = lensRowOffset(g, y);
                        // Only pixels inside the ellipse have a source to check.
                        if (!insideLens(column, dy)) continue;
                        const LensSource s = lensSource(g, refractPoint(g, column.dx, dy, index));
                        ASSERT_TRUE(s.x >= 0 && s.x < w && s.y >= 0 && s.y < h)
                            << w << "x" << h << " refraction " << refraction << " at " << x << ","
                            << y;
                    }
            }
        }
}

TEST(Lens, UnitIndexShowsTheInputUnchanged) {
    // Refraction 10 (n = 1) and the stored values below it.
    for (const int32_t refraction : {10, 9, 0, -1000})
        for (const bool areaOn : {false, true}) {
            LensEffect lens;
            lens.connectInput(37, 22);
            lens.store(kLensRefraction, refraction);
            // The surroundings setting is left at its default. The corners outside the ellipse
            // must match the input as well, so the test also relies on that default keeping them.
            lens.put(kLensEffectAreaEnabled, areaOn);
            lens.put(kLensRight, 30);
            lens.put(kLensBottom, 20);
            lens.put(kLensLeft, 3);
            TestFrame in(37, 22), out(37, 22);
            // The offset keeps the seed positive for -1000 and different for each refraction.
            in.fillRandom(uint32_t(refraction + 5000));
            lens.transform24(in.view(), out.view());
            EXPECT_EQ(test::firstDifference(in, out), -1) << refraction << " area " << areaOn;
        }
}

TEST(Lens, SurroundingsOffPaintsOutsideTheLensWhite) {
    const auto isWhite = [](const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; };
    LensEffect lens;
    lens.connectInput(30, 20);
    lens.put(kLensKeepOriginalSurroundings, 0);
    TestFrame in(30, 20), out(30, 20);
    // A black input tells the two origins apart: a white pixel was painted and a dark one came
    // through the lens.
    in.fill(0);
    lens.transform24(in.view(), out.view());
    // Corner (0, 0) has dy² = 90.25 against a limit of about 6.6, so it lies well outside the
    // ellipse.
    for (const auto& [x, y] : {std::pair{0, 0}, {29, 0}, {0, 19}, {29, 19}})
        EXPECT_TRUE(isWhite(out.pixel(x, y))) << x << "," << y;
    EXPECT_FALSE(isWhite(out.pixel(15, 10)));

    // Effect area: white outside the area too, the input only inside the ellipse.
    lens.put(kLensEffectAreaEnabled, 1);
    lens.put(kLensRight, 25);
    lens.put(kLensBottom, 15);
    lens.put(kLensLeft, 5);
    lens.put(kLensTop, 5);
    // The output still holds the first picture. Pixel (15, 2) was dark there and lies outside the
    // area now, so it has to be painted white again.
    lens.transform24(in.view(), out.view());
    int32_t dark = 0;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            // The area lies 5 rows from either edge of the 20, so the test is the same whichever
            // edge Top counts from.
            const bool inArea = x >= 5 && x < 25 && y >= 5 && y < 15;
            if (!isWhite(out.pixel(x, y))) {
                EXPECT_TRUE(inArea) << x << "," << y;
                ++dark;
            }
        }
    // π/4 of 200 is about 157, so the bound leaves ample room for rim pixels.
    EXPECT_GT(dark, 100);                   // the ellipse covers about π/4 of the 200 pixels
    EXPECT_EQ(out.view().row(0)[90], 255);  // fill bytes of the white frame
}

// A frame whose every pixel tells its own position.
TestFrame positionFrame(int32_t w, int32_t h) {
    TestFrame f(w, h);
    f.fill(0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = f.pixel(x, y);
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            // The low four bits hold the high part of x and the upper four that of y, which makes
            // positions up to 4095 distinct. An x of 300 is stored as 44 with a 1 here.
            p[2] = uint8_t((x >> 8) | (y >> 8) << 4);
        }
    return f;
}
std::pair<int32_t, int32_t> positionAt(TestFrame& f, int32_t x, int32_t y) {
    const uint8_t* p = f.pixel(x, y);
    // Puts the parts back together: 44 | 1 << 8 is 300.
    return {p[0] | (p[2] & 15) << 8, p[1] | (p[2] >> 4) << 8};
}

TEST(Lens, PullsTowardTheCentre) {
    // Odd size: pixel (50, 30) holds the centre and the middle row has dy = 0.
    LensEffect lens;
    lens.connectInput(101, 61);
    lens.put(kLensRefraction, 40);
    TestFrame in = positionFrame(101, 61), out(101, 61);
    lens.transform24(in.view(), out.view());
    EXPECT_EQ(positionAt(out, 50, 30), std::pair(50, 30));
    for (int32_t x = 1; x < 100; ++x) {
        const auto [sx, sy] = positionAt(out, x, 30);
        EXPECT_EQ(sy, 30) << x;  // only the horizontal position moves
        // The lens magnifies, so a source is never farther from the centre than the pixel that
        // shows it.
        EXPECT_LE(std::abs(sx - 50), std::abs(x - 50)) << x;
        // The centre cannot come any nearer to itself, and close to it whole-pixel steps hide
        // small moves, so a strict pull is asked only from 5 pixels outwards.
        if (std::abs(x - 50) > 4) {
            EXPECT_LT(std::abs(sx - 50), std::abs(x - 50)) << x;
        }
    }
    // Radius 50 with n = 2: 25 pixels right of the centre comes from about 13.
    const LensGeometry g = LensGeometry::of(100, 100);
    const LensPoint p = refractPoint(g, 25.0f, 0.0f, refractiveIndex(20));
    EXPECT_NEAR(p.nx, 13.0, 0.5);
    // With dy = 0 the surface has no tilt on that axis, so the result is exactly 0 and needs no
    // tolerance.
    EXPECT_EQ(p.ny, 0.0f);
}

TEST(Lens, DisabledFilterCopiesTheFrame) {
    LensEffect lens;
    lens.connectInput(9, 7);
    lens.put(kLensEnabled, 0);
    // If the filter ran, this would paint the corners white; an exact copy shows that the enable
    // switch comes before the surroundings.
    lens.put(kLensKeepOriginalSurroundings, 0);
    TestFrame in(9, 7), out(9, 7);
    in.fillRandom(3);
    lens.transform24(in.view(), out.view());
    EXPECT_EQ(test::firstDifference(in, out), -1);
}

}  // namespace
}  // namespace zk
