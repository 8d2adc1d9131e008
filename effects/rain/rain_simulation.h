#pragma once
// The Rain simulation apart from the per-cell kernels: the generator, the drops,
// the weather cycle and the per-stream state (grids, map, signed-square table).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "effects/rain/rain_kernels.h"

namespace zk {

// Linear congruential generator: state × 1103515245 + 12345 modulo 2^32; the new
// state is the value drawn.
class RainGenerator {
  public:
    explicit RainGenerator(uint32_t seed) : state_(seed) {}
    void seed(uint32_t seed) { state_ = seed; }
    uint32_t draw() {
        state_ = state_ * 1103515245u + 12345u;
        return state_;
    }
    uint32_t state() const { return state_; }

  private:
    uint32_t state_;
};

// A drop of -2 to -17 height units of 1 << 16.
int32_t drawDropStrength(RainGenerator& generator);

// Stamps one drop of `strength` at a drawn cell two or more cells inside every edge,
// identically into the current and the previous grid. Needs at least 5 × 5 cells.
void stampDrop(RainGrids& grids, RainGenerator& generator, int32_t strength);

// The random weather: dry spell, drizzle, build-up, downpour, easing, fading drizzle.
struct WeatherCycle {
    uint32_t phase = 0;  // 0 to 5
    uint32_t framesLeft = 0;
    int32_t rate = 0;
    int32_t burstSize = 1;
    int32_t burstAccumulator = 1;
    int32_t dropStrength = 0;  // zero or negative
    uint32_t dropChance = 0;   // drops per draw in units of 2^-24

    void reset() { *this = WeatherCycle{}; }
};

// One processed frame of the weather cycle: starts the next phase when the current
// one has run out, then makes the phase's draws. Answers the number of drops to
// stamp now with `cycle.dropStrength`; the stamps must follow before any other draw.
int32_t weatherFrame(WeatherCycle& cycle, RainGenerator& generator);

// Grids, map and table of one stream, built for one frame size.
class RainState {
  public:
    // Releases any earlier state, then allocates and zeroes grids and map for a
    // width × height frame. False (and nothing held) when they cannot be allocated.
    bool prepare(int32_t width, int32_t height);
    void release();

    RainGrids& grids() { return grids_; }
    RainMap map() const { return {grids_.columns, grids_.rows, map_.get()}; }
    const int32_t* squares() const { return squares_.data(); }
    // Bytes of grids, map and table held now.
    size_t heldBytes() const;

  private:
    std::unique_ptr<int32_t[]> heights_;
    std::unique_ptr<int8_t[]> map_;
    RainGrids grids_;
    std::array<int32_t, 256> squares_{};
};

}  // namespace zk
