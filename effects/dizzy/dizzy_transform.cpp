#include <algorithm>
#include <cmath>
#include <limits>

#include "effects/dizzy/dizzy_kernels.h"

namespace zk {
namespace {

// Truncation toward zero into 16.16 fixed point. Values beyond the 32-bit range
// (very large frames, zooms near zero) saturate and a value that is not a number
// is 0, where a plain conversion would be undefined.
int32_t toFixed(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp(v, lo, hi));
}

}  // namespace

DizzyTransform dizzyTransform(int32_t w, int32_t h, double t, double z) {
    const double cx = w >> 1;
    const double cy = h >> 1;
    double sway = 5.0 * std::sin(1.9 * t + 5.0) + 10.0 * std::sin(t);
    const double K = (cx * cx + cy * cy) * z;
    if (K == 0.0) return {};

    double kc, ks;
    if (w > h) {
        sway = std::clamp(sway, -cx, cx);
        const double m = cx - std::fabs(sway);
        kc = (m * cx + cy * cy) / K;
        ks = cy * sway / K;
    } else {
        sway = std::clamp(sway, -cy, cy);
        const double m = cy - std::fabs(sway);
        kc = (m * cy + cx * cx) / K;
        ks = cx * sway / K;
    }
    DizzyTransform tf;
    tf.du = toFixed(kc * 65536.0);
    tf.dv = toFixed(ks * 65536.0);
    tf.ustart = toFixed((2.0 * std::cos(5.0 * t) + (1.0 - kc) * cx + ks * cy) * 65536.0);
    tf.vstart = toFixed((2.0 * std::sin(6.0 * t) - (kc * cy + ks * cx) + cy) * 65536.0);
    return tf;
}

}  // namespace zk
