#pragma once
// A compact second writing of the rain rules, pixel by pixel and in 64-bit
// arithmetic folded to 32 bits, to check the effect against.

#include <cstdint>
#include <vector>

#include "core/effect_area.h"
#include "tests/support/test_frames.h"

namespace zk::test {

struct RainOracleSettings {
    bool randomRain = true;
    int32_t waveSpeed = 2;
    int32_t density = 8;
    bool areaOn = false;
    EffectArea area;
};

class RainOracle {
  public:
    RainOracle(int32_t width, int32_t height, uint32_t seed);
    // A new frame size: fresh grids; the generator and the weather run on.
    void resize(int32_t width, int32_t height);
    void resetWeather();
    // One processed frame into `out` (same size as `in`).
    void frame(const TestFrame& in, TestFrame& out, const RainOracleSettings& s);

  private:
    uint32_t next();
    void stamp(int64_t strength);
    int32_t& at(std::vector<int32_t>& g, int64_t gx, int64_t gy) { return g[gy * gw_ + gx]; }
    void simulate(const RainOracleSettings& s);

    int32_t w_ = 0, h_ = 0, gw_ = 0, gh_ = 0;
    uint32_t state_;
    std::vector<int32_t> cur_, prev_;
    std::vector<int8_t> dx_, dy_;
    // Weather: phase, frames left, rate, burst, accumulator, strength, chance.
    int phase_ = 0;
    uint32_t left_ = 0, chance_ = 0;
    int64_t rate_ = 0, burst_ = 1, acc_ = 1, strength_ = 0;
};

}  // namespace zk::test
