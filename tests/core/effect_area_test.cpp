/*
 * Checks the integer rules that keep an effect rectangle usable: clamping one edge as it is put,
 * fitting a stored area to a newly connected frame, and turning an area into buffer coordinates.
 * The functions take and return plain values, so a sequence of puts is modelled by feeding each
 * result into the next call.
 */
#include "core/effect_area.h"

#include <gtest/gtest.h>

#include <limits>

namespace zk {
namespace {

struct ClampCase {
    EffectArea before;
    AreaEdge edge;
    int32_t value;
    EffectArea expected;
};

TEST(EffectAreaClamp, EdgePutsAgainstTheFrame) {
    // Against a 100 by 80 frame, Left 150 is cut to Right - 1 = 99. Right 5 with Left at 10 keeps
    // the 5 and pulls Left down to 4. Right 0 pulls Left to 0, not to -1, and so leaves an empty
    // area.
    const ClampCase cases[] = {
        {{0, 0, 100, 1}, AreaEdge::Left, 150, {99, 0, 100, 1}},
        {{0, 0, 50, 1}, AreaEdge::Right, 0, {0, 0, 0, 1}},  // empty area
        {{0, 0, 50, 1}, AreaEdge::Left, -5, {0, 0, 50, 1}},
        {{0, 0, 1, 1}, AreaEdge::Right, 2000, {0, 0, 100, 1}},
        {{10, 0, 50, 1}, AreaEdge::Right, 5, {4, 0, 5, 1}},
        {{10, 0, 50, 1}, AreaEdge::Right, 0, {0, 0, 0, 1}},
        {{0, 0, 1, 1}, AreaEdge::Bottom, 500, {0, 0, 1, 80}},
        {{0, 0, 1, 1}, AreaEdge::Top, 10, {0, 0, 1, 1}},
        // Extreme values a caller can put never wrap.
        {{0, 0, 1, 1},
         AreaEdge::Right,
         std::numeric_limits<int32_t>::min(),
         {0, 0, std::numeric_limits<int32_t>::min(), 1}},
        {{0, 0, 1, 1}, AreaEdge::Left, std::numeric_limits<int32_t>::max(), {0, 0, 1, 1}},
    };
    for (const ClampCase& c : cases) {
        EXPECT_EQ(clampEffectArea(c.before, c.edge, c.value, 100, 80), c.expected)
            << "edge " << static_cast<int>(c.edge) << " value " << c.value;
    }
}

TEST(EffectAreaClamp, PutOrderDecidesTheResult) {
    // Right 50, width 640: Left 100 then Right 200 gives 49, 200.
    EffectArea area{0, 0, 50, 1};
    // Left is cut to 50 - 1 = 49 at this point, and the 100 is forgotten: raising Right afterwards
    // does not bring it back.
    area = clampEffectArea(area, AreaEdge::Left, 100, 640, 480);
    area = clampEffectArea(area, AreaEdge::Right, 200, 640, 480);
    EXPECT_EQ(area, (EffectArea{49, 0, 200, 1}));
    // From 0, 0, 1, 1: Left 10, Top 10, Right 50, Bottom 50 gives 0, 0, 50, 50.
    area = {0, 0, 1, 1};
    area = clampEffectArea(area, AreaEdge::Left, 10, 640, 480);
    area = clampEffectArea(area, AreaEdge::Top, 10, 640, 480);
    area = clampEffectArea(area, AreaEdge::Right, 50, 640, 480);
    area = clampEffectArea(area, AreaEdge::Bottom, 50, 640, 480);
    EXPECT_EQ(area, (EffectArea{0, 0, 50, 50}));
}

TEST(MediaTypeClamp, FitsTheAreaToTheConnectedFrame) {
    EXPECT_EQ(mediaTypeClamp({0, 0, 640, 480}, 320, 240), (EffectArea{0, 0, 320, 240}));
    // Right shrinks to 320 and Left follows to 319, one pixel inside. The empty area in the next
    // line has no edge past the frame, so it comes back unchanged.
    EXPECT_EQ(mediaTypeClamp({500, 0, 640, 480}, 320, 240), (EffectArea{319, 0, 320, 240}));
    EXPECT_EQ(mediaTypeClamp({320, 240, 320, 240}, 320, 240), (EffectArea{320, 240, 320, 240}));
}

// For a height of 80, the area from Top 5 to Bottom 25 starts at buffer row 80 - 25 = 55 and is 25
// - 5 = 20 rows high.
TEST(AreaInFrame, BufferRowsCountFromTheBottom) {
    const auto rect = areaInFrame({10, 5, 30, 25}, 100, 80);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->x0, 10);
    EXPECT_EQ(rect->y0, 55);  // H - Bottom
    EXPECT_EQ(rect->width, 20);
    EXPECT_EQ(rect->height, 20);
    EXPECT_FALSE(areaInFrame({10, 5, 10, 25}, 100, 80));  // empty
    EXPECT_FALSE(areaInFrame({20, 5, 10, 25}, 100, 80));  // inverted
    EXPECT_FALSE(areaInFrame({0, 0, 101, 25}, 100, 80));  // past the frame
    EXPECT_FALSE(areaInFrame({-1, 0, 10, 25}, 100, 80));
    EXPECT_TRUE(areaInFrame({0, 0, 100, 80}, 100, 80));  // touching every edge
}

}  // namespace
}  // namespace zk
