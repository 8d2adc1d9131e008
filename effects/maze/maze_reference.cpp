// The Maze effect as plainly as it can be written: the definition of correct output.

#include <algorithm>
#include <cmath>
#include <limits>

#include "effects/maze/maze_kernels.h"
#include "framework/frame.h"

namespace zk {
namespace {

constexpr double kInvPi = 0.3183098861837907;
constexpr double kPi = 3.141592653589793;

// Conversion toward zero; a position that is not a number (Divisions 0) is 0.
int32_t truncPosition(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp(v, lo, hi));
}

// One rectangle of the wedge transform. Local coordinates x in [xBegin, xEnd),
// y in [yBegin, yEnd) address the frame pixel (originX + x, originY + y); samples
// are clamped to local 0 .. clampW - 1 and 0 .. clampH - 1.
struct WedgeRect {
    int32_t xBegin, xEnd, yBegin, yEnd;
    int32_t w, h;  // rectangle size: enters R
    double cx, cy;
    int32_t clampW, clampH;
    int32_t originX, originY;
};

void wedgeTransform(ConstFrameView in, FrameView out, const WedgeRect& rect, MazeParams params) {
    const int64_t w = rect.w;
    const int64_t h = rect.h;
    const double R = std::sqrt(static_cast<double>(w * w + h * h)) * 0.5;
    const double K = static_cast<double>(static_cast<int32_t>(R * 0.5));
    const double invR = 1.0 / R;
    const double D = params.divisions;
    const double P1 = kInvPi * D;
    const double P2 = kPi / D;

    for (int32_t y = rect.yBegin; y < rect.yEnd; ++y) {
        const double Y = y;
        const double dy = (Y - rect.cy) * invR;
        const uint8_t* src = in.row(rect.originY + y);
        uint8_t* dst = out.row(rect.originY + y);
        for (int32_t x = rect.xBegin; x < rect.xEnd; ++x) {
            const double X = x;
            const double dx = (X - rect.cx) * invR;
            const double A = (std::floor(std::atan2(dy, dx) * P1) + 1.0) * P2;
            const double r = std::sqrt(dx * dx + dy * dy);
            int32_t sx, sy;
            if (params.centerBreak) {
                sx = truncPosition(X - std::cos(A) * K);
                sy = truncPosition(Y - std::sin(A) * K);
            } else {
                sx = truncPosition(X - std::sin(A) * K);
                sy = truncPosition(Y - std::cos(A) * K);
            }
            sx = std::clamp(sx, 0, rect.clampW - 1);
            sy = std::clamp(sy, 0, rect.clampH - 1);
            const uint8_t* P = in.pixel(rect.originX + sx, rect.originY + sy);
            const uint8_t* Q = src + static_cast<ptrdiff_t>(rect.originX + x) * 3;
            uint8_t* o = dst + static_cast<ptrdiff_t>(rect.originX + x) * 3;
            for (int k = 0; k < 3; ++k)
                o[k] = static_cast<uint8_t>(static_cast<int32_t>(P[k] * r + Q[k] * (1.0 - r)));
        }
    }
}

void mazeWholeFrameReference(ConstFrameView in, FrameView out, int32_t x0, int32_t x1, int32_t y0,
                             int32_t y1, MazeParams params) {
    if (y0 >= y1 || x0 >= x1) return;
    const int32_t w = x1 - x0;
    const int32_t h = y1 - y0;
    const WedgeRect rect{x0, x1, y0, y1, w, h, x0 + w * 0.5, y0 + h * 0.5, in.width, in.height,
                         0, 0};
    wedgeTransform(in, out, rect, params);
}

void mazeEffectAreaReference(ConstFrameView in, FrameView out, AreaRect area, MazeParams params) {
    copyFrame(in, out);
    if (area.height < 1 || area.width <= 0) return;
    const WedgeRect rect{0, area.width, 0, area.height, area.width, area.height,
                         area.width * 0.5, area.height * 0.5, area.width, area.height,
                         area.x0, area.y0};
    wedgeTransform(in, out, rect, params);
}

}  // namespace

const MazeKernels& mazeReferenceKernels() {
    static const MazeKernels kernels{&mazeWholeFrameReference, &mazeEffectAreaReference};
    return kernels;
}

const MazeKernels& mazeKernels() {
    static const MazeKernels kernels = [] {
        MazeKernels k = mazeReferenceKernels();
        // Faster kernels override entries here as they are added.
        return k;
    }();
    return kernels;
}

}  // namespace zk
