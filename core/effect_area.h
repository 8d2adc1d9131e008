#pragma once
// The effect area: a rectangle of pixel edges (Top and Bottom counted from the
// picture's top line) and the two clamps that keep it inside the frame.

#include <cstdint>
#include <optional>

namespace zk {

struct EffectArea {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 1;
    int32_t bottom = 1;
    bool operator==(const EffectArea&) const = default;
};

enum class AreaEdge { Left, Top, Right, Bottom };

// The clamp applied whenever one edge is put: `edge` takes `value`, the other three
// keep theirs, and both pairs are recomputed against the frame width and height.
EffectArea clampEffectArea(EffectArea area, AreaEdge edge, int32_t value, int32_t frameWidth,
                           int32_t frameHeight);

// The clamp applied when the input connects with a new frame size. A Left equal
// to the width (or Top equal to the height) is left alone.
EffectArea mediaTypeClamp(EffectArea area, int32_t frameWidth, int32_t frameHeight);

// The area in buffer coordinates: columns x0 .. x0 + width - 1, buffer rows
// y0 .. y0 + height - 1 (the area's first buffer row is H - Bottom).
struct AreaRect {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The area's buffer rectangle when it is non-empty and lies wholly inside a frame
// of the given size; nothing otherwise (an empty, inverted or out-of-frame area,
// which stored values can hold, is only copied).
std::optional<AreaRect> areaInFrame(EffectArea area, int32_t frameWidth, int32_t frameHeight);

}  // namespace zk
