/*
 * Simulates rain as waves on a height grid, one cell per 2 × 2 pixel block, and shifts pixels by
 * the slopes of that grid. frame() copies the input, lets simulate() draw drops, move the waves
 * and fill the displacement grids, then fetches the displaced pixels. Grids, generator and weather
 * carry over between frames, so a result depends on the earlier frames and on the exact order of
 * the draws.
 */
#include "tests/effects/rain/rain_oracle.h"

#include <algorithm>
#include <cstring>

namespace zk::test {
namespace {

int32_t fold(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// Displacement of a slope: the square of the slope read as a signed byte, keeping
// its sign, reduced to its low byte.
int8_t displacement(int32_t slopeBits) {
    // Slope 12 gives 144, which wraps to -112; slope -5 gives -25.
    const int s = static_cast<int8_t>(static_cast<uint8_t>(slopeBits));
    return static_cast<int8_t>(static_cast<uint8_t>((s < 0 ? -s * s : s * s) & 0xFF));
}

}  // namespace

RainOracle::RainOracle(int32_t width, int32_t height, uint32_t seed) : state_(seed) {
    resize(width, height);
}

void RainOracle::resize(int32_t width, int32_t height) {
    w_ = width;
    h_ = height;
    // One cell more than the whole blocks, because a block's second pixel also reads the next
    // cell: width 8 has blocks 0 to 3 and cells 0 to 4.
    gw_ = width / 2 + 1;
    gh_ = height / 2 + 1;
    cur_.assign(size_t(gw_) * gh_, 0);
    prev_ = cur_;
    dx_.assign(cur_.size(), 0);
    dy_.assign(cur_.size(), 0);
}

void RainOracle::resetWeather() {
    phase_ = 0;
    left_ = chance_ = 0;
    rate_ = strength_ = 0;
    burst_ = acc_ = 1;
}

uint32_t RainOracle::next() {
    return state_ = state_ * 1103515245u + 12345u;
}

// Needs a grid of at least 5 × 5, so a frame of 8 × 8: a side of 7 has 4 cells and the modulo
// would divide by zero. The drop stays off the border cells, and writing both grids alike means it
// starts without speed.
void RainOracle::stamp(int64_t a) {
    const int64_t gx = next() % uint32_t(gw_ - 4) + 2;
    const int64_t gy = next() % uint32_t(gh_ - 4) + 2;
    for (auto* g : {&cur_, &prev_})
        for (int64_t y = gy - 1; y <= gy + 1; ++y)
            for (int64_t x = gx - 1; x <= gx + 1; ++x) {
                const int away = (x != gx) + (y != gy);  // 0 centre, 1 edge, 2 corner
                at(*g, x, y) = static_cast<int32_t>(away == 0 ? a : away == 1 ? a / 2 : a / 4);
            }
}

void RainOracle::simulate(const RainOracleSettings& s) {
    const auto strength = [&] { return (-2 - int64_t(next() >> 28)) * 65536; };
    int64_t drops = 0;
    if (!s.randomRain) {
        strength_ = strength();
        drops = std::min(s.density, 100);  // a stored density is held to the put's range
    } else {
        // phase_ moves on as soon as a phase is set up, so further down it is one ahead: 1 while
        // chance_ climbs, 2 to 4 while acc_ sets the count, 5 while chance_ falls, 0 in the dry
        // spell.
        if (left_ == 0) {
            if (phase_ == 0) {
                const int64_t d = (next() >> 23) + 100;
                strength_ = strength();
                burst_ = 2 << (next() >> 30);
                left_ = uint32_t(d);
                rate_ = 16777215 / d;
                chance_ = 0;
            } else if (phase_ == 1) {
                // acc_ climbs by 1 a frame and ends at burst_ - 1 drops: with burst_ 4 it goes
                // from 1 to 49 in 48 frames, and 49 / 16 is 3.
                chance_ = 16777215, acc_ = 1, rate_ = 1, left_ = uint32_t(16 * burst_ - 16);
            } else if (phase_ == 2) {
                rate_ = 0, left_ = (next() >> 22) + 1000;
            } else if (phase_ == 3) {
                rate_ = -1, left_ = uint32_t(16 * burst_ - 16);
            } else if (phase_ == 4) {
                const uint32_t d = (next() >> 24) + 60;
                left_ = d, rate_ = -int64_t(chance_ / d);
            } else {
                chance_ = 0, left_ = (next() >> 23) + 500;
            }
            phase_ = (phase_ + 1) % 6;
        }
        if (phase_ == 1 || phase_ == 5) {
            // Both sides are on a 24-bit scale, so 16777215 is close to certainty and 0 gives no
            // drop.
            drops = (next() >> 8) < chance_;
            chance_ = uint32_t(chance_ + rate_);
        } else if (phase_ != 0) {
            drops = acc_ / 16;
            acc_ += rate_;
        }
        --left_;
    }
    for (int64_t i = 0; i < drops; ++i) stamp(strength_);

    for (int step = 0; step < std::min(s.waveSpeed, 10); ++step) {
        // Border cells are not computed below and stay 0, which holds the edge of the water flat.
        std::vector<int32_t> mid(cur_.size(), 0), smooth(cur_.size(), 0);
        for (int64_t y = 1; y < gh_ - 1; ++y)
            for (int64_t x = 1; x < gw_ - 1; ++x) {
                int64_t ring = 0;
                for (int64_t yy = y - 1; yy <= y + 1; ++yy)
                    for (int64_t xx = x - 1; xx <= x + 1; ++xx) ring += at(cur_, xx, yy);
                const int64_t h = at(cur_, x, y);
                const int32_t v = fold(h - at(prev_, x, y));
                ring -= h;  // the eight neighbours
                // Nine times the centre against eight neighbours also pulls a flat patch towards
                // 0. A lone cell of -65536 at rest gives 589824 >> 3 = 73728 and so moves to 8192.
                const int32_t lap = fold(ring - 9 * h) >> 3;
                at(mid, x, y) = fold(int64_t(lap) - (v >> 16) + h + v);
            }
        // The weights add up to 64, so the shift by 6 leaves an even surface as it is.
        for (int64_t y = 1; y < gh_ - 1; ++y)
            for (int64_t x = 1; x < gw_ - 1; ++x)
                at(smooth, x, y) =
                    fold(int64_t(at(mid, x, y - 1)) + at(mid, x - 1, y) +
                         60 * int64_t(at(mid, x, y)) + at(mid, x + 1, y) + at(mid, x, y + 1)) >>
                    6;
        prev_ = cur_;
        cur_ = smooth;
    }
    for (int64_t y = 0; y + 1 < gh_; ++y)
        for (int64_t x = 0; x + 1 < gw_; ++x) {
            dx_[y * gw_ + x] =
                displacement(fold(int64_t(at(cur_, x, y)) - at(cur_, x + 1, y)) >> 15);
            dy_[y * gw_ + x] =
                displacement(fold(int64_t(at(cur_, x, y)) - at(cur_, x, y + 1)) >> 15);
        }
}

void RainOracle::frame(const TestFrame& in, TestFrame& out, const RainOracleSettings& s) {
    std::memcpy(out.data(), in.data(), in.bytes());
    // Returning before simulate() leaves grids, generator and weather as they were.
    if (s.areaOn &&
        (int64_t(s.area.right) - s.area.left < 4 || int64_t(s.area.bottom) - s.area.top < 4))
        return;
    simulate(s);
    ConstFrameView src = in.view();
    for (int32_t y = 0; y < h_; ++y)
        for (int32_t x = 0; x < w_; ++x) {
            const int32_t bx = x & ~1, by = y & ~1;  // the block's first pixel
            if (bx + 1 >= w_) continue;              // odd width: last column kept
            // Top and Bottom are counted from the other end of the rows. At height 11, Top 4 and
            // Bottom 8 admit block rows from 3 to 7, which are 4 and 6.
            if (s.areaOn && !(s.area.left <= bx && bx <= s.area.right &&
                              int64_t(h_) - s.area.bottom <= by && by <= int64_t(h_) - s.area.top))
                continue;
            const int64_t c = (by / 2) * gw_ + bx / 2;
            const int dx = dx_[c], dy = dy_[c];
            // The block's second pixel takes the mean of its own cell and the next, rounded
            // towards 0: 25 and 4 give 14.
            const int sx = (x == bx) ? bx + dx : bx + 1 + (dx + dx_[c + 1]) / 2;
            const int sy = (y == by) ? by + dy : by + 1 + (dy + dy_[c + gw_]) / 2;
            std::memcpy(out.pixel(x, y),
                        src.pixel(std::clamp(sx, 0, w_ - 1), std::clamp(sy, 0, h_ - 1)), 3);
        }
}

}  // namespace zk::test
