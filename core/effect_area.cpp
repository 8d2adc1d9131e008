/*
 * Keeps an effect rectangle within the frame and converts it to buffer rows. A put edge goes
 * through a clamp that reworks both axes; a new frame size pulls in just the edges lying past it.
 * The final conversion tests the edges itself instead of relying on either clamp.
 */
#include "core/effect_area.h"

namespace zk {
namespace {

// One pair of opposite edges (low, high) against the frame extent. Intermediate
// values are 64-bit: high - 1 and low + 1 must not wrap for any stored value.
void clampPair(int32_t& low, int32_t& high, int32_t extent) {
    const int64_t l = low;
    const int64_t r = high;
    const int64_t l1 = l < 0 ? 0 : (l >= r ? r - 1 : l);
    const int64_t r1 = r > l1 ? (r < extent ? r : int64_t{extent}) : l1 + 1;
    // Low is settled again because high may just have been cut to the extent: 150 and 200 against
    // 100 give r1 = 100, then low = 99.
    const int64_t l2 = l1 < 0 ? 0 : (l1 >= r1 ? r1 - 1 : l1);
    low = static_cast<int32_t>(l2);
    high = static_cast<int32_t>(r1);
}

}  // namespace

EffectArea clampEffectArea(EffectArea area, AreaEdge edge, int32_t value, int32_t frameWidth,
                           int32_t frameHeight) {
    switch (edge) {
        case AreaEdge::Left:
            area.left = value;
            break;
        case AreaEdge::Top:
            area.top = value;
            break;
        case AreaEdge::Right:
            area.right = value;
            break;
        case AreaEdge::Bottom:
            area.bottom = value;
            break;
    }
    clampPair(area.left, area.right, frameWidth);
    clampPair(area.top, area.bottom, frameHeight);
    return area;
}

EffectArea mediaTypeClamp(EffectArea area, int32_t frameWidth, int32_t frameHeight) {
    if (area.left > frameWidth) area.left = frameWidth - 1;
    if (area.right > frameWidth) area.right = frameWidth;
    if (area.top > frameHeight) area.top = frameHeight - 1;
    if (area.bottom > frameHeight) area.bottom = frameHeight;
    return area;
}

std::optional<AreaRect> areaInFrame(EffectArea area, int32_t frameWidth, int32_t frameHeight) {
    if (area.left < 0 || area.top < 0 || area.left >= area.right || area.top >= area.bottom ||
        area.right > frameWidth || area.bottom > frameHeight)
        return std::nullopt;
    // Rows are flipped because buffer row 0 is the bottom line: height 100, top 10 and bottom 30
    // give y0 = 70 and 20 rows.
    return AreaRect{area.left, frameHeight - area.bottom, area.right - area.left,
                    area.bottom - area.top};
}

}  // namespace zk
