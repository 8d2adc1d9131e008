#pragma once
// The wedge geometry of one rectangle: which pixel every position samples and
// with what weight. Shared by the reference routine and the map builder so that
// both compute the very same doubles.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "effects/maze/maze_kernels.h"

namespace zk::maze {

inline constexpr double kInvPi = 0.3183098861837907;
inline constexpr double kPi = 3.141592653589793;

// Conversion toward zero; a position that is not a number (Divisions 0) is 0.
inline int32_t truncPosition(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp(v, lo, hi));
}

// Local coordinates x in [xBegin, xEnd), y in [yBegin, yEnd) address the frame
// pixel (originX + x, originY + y); samples are clamped to local 0 .. clampW - 1
// and 0 .. clampH - 1.
struct WedgeRect {
    int32_t xBegin, xEnd, yBegin, yEnd;
    int32_t w, h;  // rectangle size: enters the half diagonal R
    double cx, cy;
    int32_t clampW, clampH;
    int32_t originX, originY;
};

inline WedgeRect wholeFrameRect(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t frameWidth,
                                int32_t frameHeight) {
    const int32_t w = x1 - x0;
    const int32_t h = y1 - y0;
    return {x0, x1, y0, y1, w, h, x0 + w * 0.5, y0 + h * 0.5, frameWidth, frameHeight, 0, 0};
}

inline WedgeRect areaRect(AreaRect area) {
    return {0,
            area.width,
            0,
            area.height,
            area.width,
            area.height,
            area.width * 0.5,
            area.height * 0.5,
            area.width,
            area.height,
            area.x0,
            area.y0};
}

struct WedgeSample {
    int32_t sx, sy;  // local sample position, clamped
    double r;        // weight of the sample: 0 at the centre, 1 at the corners
};

class WedgeGeometry {
  public:
    WedgeGeometry(const WedgeRect& rect, MazeParams params) : rect_(rect), params_(params) {
        // w × w + h × h is formed in 64 bits: 32 bits would wrap for widths past 46340.
        const int64_t w = rect.w;
        const int64_t h = rect.h;
        R_ = std::sqrt(static_cast<double>(w * w + h * h)) * 0.5;
        K_ = static_cast<double>(static_cast<int32_t>(R_ * 0.5));
        invR_ = 1.0 / R_;
        const double D = params.divisions;
        P1_ = kInvPi * D;
        P2_ = kPi / D;
    }

    // The vertical offset of row y, computed once per row.
    double rowOffset(int32_t y) const { return (static_cast<double>(y) - rect_.cy) * invR_; }
    // The horizontal offset of column x; the weight is sqrt(dx × dx + dy × dy).
    double columnOffset(int32_t x) const { return (static_cast<double>(x) - rect_.cx) * invR_; }

    WedgeSample sample(int32_t x, int32_t y, double dy) const {
        const double dx = columnOffset(x);
        const double wedge = wedgeOf(dx, dy);
        const double A = angleOf(wedge);
        return sampleAt(x, y, dx, dy, std::cos(A), std::sin(A));
    }

    // Which wedge the direction (dx, dy) lies in, as a whole number.
    double wedgeOf(double dx, double dy) const { return std::floor(std::atan2(dy, dx) * P1_); }
    // The angle the samples of a wedge are moved along.
    double angleOf(double wedge) const { return (wedge + 1.0) * P2_; }
    // The sample of pixel (x, y), its offsets dx and dy, in the wedge whose angle has
    // this cosine and sine.
    WedgeSample sampleAt(int32_t x, int32_t y, double dx, double dy, double cosA,
                         double sinA) const {
        WedgeSample s = positionAt(x, y, cosA, sinA);
        s.r = weightOf(dx, dy);
        return s;
    }
    // Only its position (r left 0).
    WedgeSample positionAt(int32_t x, int32_t y, double cosA, double sinA) const {
        const double X = x;
        const double Y = y;
        int32_t sx, sy;
        if (params_.centerBreak) {
            sx = truncPosition(X - cosA * K_);
            sy = truncPosition(Y - sinA * K_);
        } else {
            sx = truncPosition(X - sinA * K_);
            sy = truncPosition(Y - cosA * K_);
        }
        return {std::clamp(sx, 0, rect_.clampW - 1), std::clamp(sy, 0, rect_.clampH - 1), 0.0};
    }
    static double weightOf(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }
    // The factor atan2 is scaled by before the wedge is its floor.
    double wedgesPerRadian() const { return P1_; }
    // What the vector position code needs of the rectangle.
    struct Terms {
        double cx, invR, K;
        int32_t clampW, clampH;
        bool centerBreak;
    };
    Terms terms() const {
        return {rect_.cx, invR_, K_, rect_.clampW, rect_.clampH, params_.centerBreak};
    }

  private:
    WedgeRect rect_;
    MazeParams params_;
    double R_, K_, invR_, P1_, P2_;
};

// One output pixel: each byte mixes the sample P and the pixel itself Q by r.
inline void blendPixel(const uint8_t* P, const uint8_t* Q, double r, uint8_t* out) {
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<uint8_t>(static_cast<int32_t>(P[k] * r + Q[k] * (1.0 - r)));
}

}  // namespace zk::maze
