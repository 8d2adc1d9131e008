#pragma once
// What the Aging routines keep between frames: the generator, the scratches on
// screen, the burst counters and the values fixed at stream start.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zk {

// The aging generator: state <- state * 1103515245 + 12345 (mod 2^32); the new
// state is the value drawn. One generator serves every pass.
struct AgingGenerator {
    static constexpr uint32_t kMultiplier = 1103515245u;
    static constexpr uint32_t kIncrement = 12345u;
    uint32_t state = 0;

    uint32_t draw() {
        state = state * kMultiplier + kIncrement;
        return state;
    }
};

// n draws of the generator at once: state <- state * mul + add (mod 2^32). The
// draws of a frame can so be split among threads, each starting from the state
// the serial run has at its first draw.
struct AgingJump {
    uint32_t mul = 1;
    uint32_t add = 0;

    uint32_t apply(uint32_t state) const { return state * mul + add; }
};

// The jump over n draws, in O(log n) steps by repeated squaring. The generator
// has the full period 2^32, so n and n + 2^32 give the same jump.
AgingJump agingJump(uint64_t n);

// One scratch on screen. life 0 marks an empty slot; position is in 1/256 pixel.
struct ScratchSlot {
    int32_t life = 0;
    int32_t position = 0;
    int32_t velocity = 0;
    int32_t skip = 0;
    bool operator==(const ScratchSlot&) const = default;
};

inline constexpr int kScratchSlotCount = 100;

struct DirectionStep {
    int32_t dx = 0;
    int32_t dy = 0;
};
using DirectionSteps = std::array<DirectionStep, 8>;

// The eight neighbours of a pixel in turn round the compass (buffer rows grow
// upward in the picture): east, north-east, north, ... south-east. Neighbouring
// indices are neighbouring directions, so a speck that turns by one index bends
// by 45 degrees.
inline constexpr DirectionSteps kCompassSteps = {{
    {1, 0},
    {1, 1},
    {0, 1},
    {-1, 1},
    {-1, 0},
    {-1, -1},
    {0, -1},
    {1, -1},
}};

struct AgingState {
    AgingGenerator generator;
    // Scale of dust and pit counts and of speck length, fixed at stream start.
    int32_t densityUnit = 1;
    int32_t dustBurst = 0;  // frames left in the current dust burst
    int32_t pitsBurst = 0;  // frames left in the current pits burst
    DirectionSteps directions = kCompassSteps;
    std::array<ScratchSlot, kScratchSlotCount> scratches{};
};

// The rectangle of a frame the passes work on: region pixel (x, y) is at
// origin + y * stride + x * 3.
template <typename Byte>
struct BasicAgingRegion {
    Byte* origin = nullptr;
    ptrdiff_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;

    Byte* pixel(int32_t x, int32_t y) const {
        return origin + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * 3;
    }
};
using AgingRegion = BasicAgingRegion<uint8_t>;
using ConstAgingRegion = BasicAgingRegion<const uint8_t>;

// Density unit of a stream from the area the effect covers (W × H, or the effect
// area's size): area / 30720, at least 1.
int32_t agingDensityUnit(int64_t area);

}  // namespace zk
