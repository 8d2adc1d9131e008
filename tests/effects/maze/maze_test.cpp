#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effects/maze/maze_effect.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

using test::TestFrame;

// One output pixel computed straight from the wedge rule, with the wedge index
// k = floor(angle × D / π) and the angle (k + 1) × π / D.
struct Oracle {
    int32_t w, h;    // rectangle size
    double cx, cy;   // centre in local coordinates
    int32_t ox, oy;  // frame position of local (0, 0)
    int32_t clampW, clampH;
    int32_t divisions;
    bool centerBreak;

    void pixel(ConstFrameView in, int32_t x, int32_t y, uint8_t out[3]) const {
        const double R = std::sqrt(double(w) * w + double(h) * h) / 2;
        const double K = std::trunc(R / 2);
        const double dx = (x - cx) * (1 / R), dy = (y - cy) * (1 / R);
        int32_t sx = 0, sy = 0;
        if (divisions != 0) {
            const double k = std::floor(std::atan2(dy, dx) * (0.3183098861837907 * divisions));
            const double A = (k + 1) * (3.141592653589793 / divisions);
            const double ux = centerBreak ? std::cos(A) : std::sin(A);
            const double uy = centerBreak ? std::sin(A) : std::cos(A);
            sx = static_cast<int32_t>(x - ux * K);
            sy = static_cast<int32_t>(y - uy * K);
        }
        sx = std::clamp(sx, 0, clampW - 1);
        sy = std::clamp(sy, 0, clampH - 1);
        const double r = std::sqrt(dx * dx + dy * dy);
        const uint8_t* P = in.pixel(ox + sx, oy + sy);
        const uint8_t* Q = in.pixel(ox + x, oy + y);
        for (int k = 0; k < 3; ++k) out[k] = uint8_t(int32_t(P[k] * r + Q[k] * (1.0 - r)));
    }
};

struct Scenario {
    int32_t width, height, divisions;
    bool centerBreak;
    bool areaOn;
    EffectArea area;  // as put, edge by edge: Left, Top, Right, Bottom
};

void runScenario(const Scenario& s) {
    SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << " D=" << s.divisions
                                      << " cb=" << s.centerBreak << " area=" << s.areaOn);
    MazeEffect maze;
    maze.connectInput(s.width, s.height);
    maze.put(kMazeEffectAreaEnabled, s.areaOn);
    maze.put(kMazeCenterBreak, s.centerBreak);
    maze.store(kMazeDivisions, s.divisions);  // stored values are used unchanged
    maze.store(kMazeLeft, s.area.left);
    maze.store(kMazeTop, s.area.top);
    maze.store(kMazeRight, s.area.right);
    maze.store(kMazeBottom, s.area.bottom);

    TestFrame in(s.width, s.height), out(s.width, s.height), expected(s.width, s.height);
    in.fillRandom(static_cast<uint32_t>(s.width * 31 + s.height));
    out.fill(0xEE);
    maze.transform24(in.view(), out.view());
    ASSERT_TRUE(out.guardsIntact());

    expected.view();
    std::copy(in.data(), in.data() + in.bytes(), expected.data());
    Oracle o{s.width, s.height, s.width * 0.5, s.height * 0.5, 0,
             0,       s.width,  s.height,      s.divisions,    s.centerBreak};
    bool apply = true;
    if (s.areaOn) {
        const auto rect = areaInFrame(s.area, s.width, s.height);
        apply = rect.has_value();
        if (rect)
            o = {rect->width, rect->height, rect->width * 0.5, rect->height * 0.5, rect->x0,
                 rect->y0,    rect->width,  rect->height,      s.divisions,        s.centerBreak};
    }
    if (apply)
        for (int32_t y = 0; y < o.h; ++y)
            for (int32_t x = 0; x < o.w; ++x)
                o.pixel(in.view(), x, y, expected.pixel(o.ox + x, o.oy + y));
    const int64_t diff = test::firstDifference(out, expected);
    EXPECT_EQ(diff, -1) << "first difference at byte " << diff;
}

TEST(Maze, MatchesTheWedgeRuleByteForByte) {
    const Scenario scenarios[] = {
        {320, 240, 8, true, false, {}},
        {320, 240, 8, false, false, {}},
        {33, 17, 1, true, false, {}},
        {34, 18, 64, false, false, {}},
        {1, 9, 8, true, false, {}},
        {9, 1, 8, true, false, {}},
        {21, 13, -5, true, false, {}},
        {40, 30, 100, true, false, {}},
        {40, 30, 0, true, false, {}},
        {40, 30, 0, true, true, {5, 4, 25, 20}},
        {41, 31, 8, true, true, {3, 2, 30, 27}},
        {41, 31, 8, false, true, {0, 0, 41, 31}},   // touching every edge
        {41, 31, 8, true, true, {40, 30, 41, 31}},  // one pixel in the corner
        {41, 31, 8, true, true, {10, 4, 10, 20}},   // empty
        {41, 31, 8, true, true, {20, 4, 10, 20}},   // inverted
        {41, 31, 8, true, true, {10, 4, 50, 20}},   // reaching outside the frame
    };
    for (const Scenario& s : scenarios) runScenario(s);
}

TEST(Maze, CentreKeepsItsPixelAndCornerTakesTheSample) {
    MazeEffect maze;
    TestFrame in(320, 240), out(320, 240);
    in.fillRandom(5);
    maze.transform24(in.view(), out.view());
    // Even size: the pixel at (160, 120) is the centre, r = 0.
    EXPECT_EQ(0, std::memcmp(out.pixel(160, 120), in.pixel(160, 120), 3));
    // Corner (0, 0): r = 1, the sample lies outside and clamps to (0, 0) itself or
    // an edge pixel; the output equals that sample pixel (up to rounding toward zero).
    const double A = (std::floor(std::atan2(-120.0 / 200, -160.0 / 200) * 8 / M_PI) + 1) * M_PI / 8;
    const int sx = std::clamp(int(0 - std::cos(A) * 100), 0, 319);
    const int sy = std::clamp(int(0 - std::sin(A) * 100), 0, 239);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out.pixel(0, 0)[k], in.pixel(sx, sy)[k], 1);
}

TEST(Maze, ZeroDivisionsMixesWithTheFirstPixel) {
    MazeEffect maze;
    maze.put(kMazeDivisions, 0);
    TestFrame in(8, 6), out(8, 6);
    in.fill(200);
    in.pixel(0, 0)[0] = 0;
    maze.transform24(in.view(), out.view());
    // Corner (7, 5) lies at r close to 1: its blue byte comes mostly from pixel (0, 0).
    EXPECT_LT(out.pixel(7, 5)[0], 60);
    EXPECT_EQ(out.pixel(7, 5)[1], 200);
}

TEST(Maze, FillBytesAndOutsideOfTheAreaEqualTheInput) {
    MazeEffect maze;
    maze.connectInput(13, 11);
    maze.put(kMazeEffectAreaEnabled, 1);
    maze.put(kMazeRight, 9);
    maze.put(kMazeBottom, 8);
    maze.put(kMazeLeft, 2);
    maze.put(kMazeTop, 3);
    TestFrame in(13, 11), out(13, 11);
    in.fillRandom(9);
    out.fill(0);
    maze.transform24(in.view(), out.view());
    for (int32_t y = 0; y < 11; ++y) {
        const bool rowInArea = y >= 11 - 8 && y < 11 - 3;
        for (int32_t x = 0; x < 13; ++x) {
            if (!rowInArea || x < 2 || x >= 9) {
                EXPECT_EQ(0, std::memcmp(out.pixel(x, y), in.pixel(x, y), 3)) << x << "," << y;
            }
        }
        EXPECT_EQ(out.view().row(y)[39], in.view().row(y)[39]);  // the row's fill byte
    }
    // Whole-frame run: only the fill bytes must equal the input.
    maze.put(kMazeEffectAreaEnabled, 0);
    out.fill(0);
    maze.transform24(in.view(), out.view());
    for (int32_t y = 0; y < 11; ++y) EXPECT_EQ(out.view().row(y)[39], in.view().row(y)[39]);
}

}  // namespace
}  // namespace zk
