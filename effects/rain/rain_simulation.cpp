/*
 * Places random drops, decides how many fall in changing weather, and owns the memory the waves
 * move in. RainState::prepare has to succeed before stampDrop can write into its grids.
 * weatherFrame answers a count, which the caller stamps using the same generator. The draws form
 * one sequence, so adding, removing or reordering one changes the drops and phases after it.
 */
#include "effects/rain/rain_simulation.h"

#include <limits>
#include <new>

namespace zk {

int32_t drawDropStrength(RainGenerator& generator) {
    const int32_t units = -2 - static_cast<int32_t>(generator.draw() >> 28);
    return units * (1 << 16);
}

void stampDrop(RainGrids& grids, RainGenerator& generator, int32_t strength) {
    // Gives 2 to columns - 3, so the 3 × 3 stamp stays off the border cells. With 5 columns the
    // modulus is 1 and the result is 2; 4 columns would divide by zero.
    const int32_t gx = static_cast<int32_t>(generator.draw() % uint32_t(grids.columns - 4)) + 2;
    const int32_t gy = static_cast<int32_t>(generator.draw() % uint32_t(grids.rows - 4)) + 2;
    // While flat is set, the wave step and the map return early and the drop would not show.
    grids.flat = false;
    const int32_t edge = strength / 2;
    const int32_t corner = strength / 4;
    for (int32_t* grid : {grids.current, grids.previous}) {
        for (int32_t oy = -1; oy <= 1; ++oy)
            for (int32_t ox = -1; ox <= 1; ++ox) {
                const int32_t value = (ox == 0 && oy == 0)   ? strength
                                      : (ox == 0 || oy == 0) ? edge
                                                             : corner;
                grid[grids.index(gx + ox, gy + oy)] = value;
            }
    }
}

namespace {

// The start of the phase that follows `cycle.phase`, with its draws in order.
void startNextPhase(WeatherCycle& c, RainGenerator& generator) {
    // Each case sets up the phase after the one it names.
    switch (c.phase) {
        case 0: {
            const int32_t d = static_cast<int32_t>(generator.draw() >> 23) + 100;
            c.dropStrength = drawDropStrength(generator);
            const uint32_t k = generator.draw() >> 30;
            c.framesLeft = static_cast<uint32_t>(d);
            // Raises the chance from 0 to nearly 2^24 over the phase: with d = 100 the rate is
            // 167772 and the chance ends at 16777200.
            c.rate = 16777215 / d;
            c.dropChance = 0;
            c.burstSize = 2 << k;
            c.phase = 1;
            break;
        }
        case 1:
            c.dropChance = 16777215;
            c.burstAccumulator = 1;
            c.rate = 1;
            // Just long enough to move the accumulator between 1 and 16 * burstSize - 15. A
            // burstSize of 2 takes 16 frames from 1 to 17, so the downpour holds 17 / 16 = 1 drop
            // per frame.
            c.framesLeft = static_cast<uint32_t>(16 * c.burstSize - 16);
            c.phase = 2;
            break;
        case 2:
            c.rate = 0;
            c.framesLeft = (generator.draw() >> 22) + 1000;
            c.phase = 3;
            break;
        case 3:
            c.rate = -1;
            c.framesLeft = static_cast<uint32_t>(16 * c.burstSize - 16);
            c.phase = 4;
            break;
        case 4: {
            const uint32_t d = (generator.draw() >> 24) + 60;
            c.framesLeft = d;
            // The division rounds down, so the unsigned chance cannot fall below zero: d = 60
            // gives -279620 and leaves 15.
            c.rate = -static_cast<int32_t>(c.dropChance / d);
            c.phase = 5;
            break;
        }
        default:  // 5
            c.dropChance = 0;
            c.framesLeft = (generator.draw() >> 23) + 500;
            c.phase = 0;
            break;
    }
}

}  // namespace

int32_t weatherFrame(WeatherCycle& c, RainGenerator& generator) {
    // A reset cycle has no frames left in phase 0, so its first frame already starts the drizzle.
    if (c.framesLeft == 0) startNextPhase(c, generator);
    int32_t drops = 0;
    switch (c.phase) {
        case 0:
            break;
        case 1:
        case 5:
            // Drizzle: one drop with the current chance, which then grows or fades.
            drops = (generator.draw() >> 8) < c.dropChance ? 1 : 0;
            c.dropChance += static_cast<uint32_t>(c.rate);
            break;
        default:  // 2, 3, 4: bursts of burstAccumulator / 16 drops
            drops = c.burstAccumulator / 16;
            c.burstAccumulator += c.rate;
            break;
    }
    c.framesLeft -= 1;
    return drops;
}

bool RainState::prepare(int32_t width, int32_t height) {
    release();
    if (width < 0 || height < 0) return false;
    const int64_t columns = int64_t{width} / 2 + 1;
    const int64_t rows = int64_t{height} / 2 + 1;
    const int64_t cells = columns * rows;
    // Three grids of 32-bit heights must be addressable as one block.
    if (cells > std::numeric_limits<ptrdiff_t>::max() / 12) return false;
    const size_t n = static_cast<size_t>(cells);
    heights_.reset(new (std::nothrow) int32_t[3 * n]());
    map_.reset(new (std::nothrow) int8_t[2 * n]());
    if (!heights_ || !map_) {
        release();
        return false;
    }
    // The wave step rotates these three pointers, while heights_ keeps owning the whole block.
    grids_ = {static_cast<int32_t>(columns),
              static_cast<int32_t>(rows),
              heights_.get(),
              heights_.get() + n,
              heights_.get() + 2 * n,
              true};
    // The index is a signed byte's bit pattern: 3 gives 9, 253 (-3) gives -9.
    for (int32_t j = 0; j < 256; ++j) squares_[j] = j < 128 ? j * j : -((256 - j) * (256 - j));
    return true;
}

size_t RainState::heldBytes() const {
    if (!heights_) return 0;
    const size_t cells = static_cast<size_t>(grids_.columns) * static_cast<size_t>(grids_.rows);
    return 3 * cells * sizeof(int32_t) + 2 * cells + sizeof(squares_);
}

void RainState::release() {
    heights_.reset();
    map_.reset();
    grids_ = {};
}

}  // namespace zk
