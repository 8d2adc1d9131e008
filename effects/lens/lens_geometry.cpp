/*
 * Finds the source pixel for a point of an ellipse inscribed in a rectangle. Column and row terms
 * relative to the centre serve the inside test. A point is then bent one axis at a time and turned
 * back into rectangle coordinates.
 */
#include "effects/lens/lens_geometry.h"

#include <cmath>

namespace zk {
namespace {

constexpr double kHalfPi = 1.5707963267948966;

}  // namespace

LensGeometry LensGeometry::of(int32_t width, int32_t height) {
    LensGeometry g;
    g.rx = static_cast<float>(width) * 0.5f;
    g.ry = static_cast<float>(height) * 0.5f;
    g.rx2 = g.rx * g.rx;
    g.ry2 = g.ry * g.ry;
    g.R = g.rx < g.ry ? g.rx : g.ry;
    return g;
}

LensColumn lensColumn(const LensGeometry& g, int32_t x) {
    const float dx = static_cast<float>(x) - g.rx + 0.5f;
    const float dx2 = dx * dx;
    // The ellipse equation solved for dy²: in a 4 × 2 rectangle column 0 has dx -1.5 and limit
    // 0.4375, so row 0 with dy 0.5 is inside.
    const float limit = g.ry2 - (dx2 * g.ry2) / g.rx2;
    return {dx, limit};
}

float lensRowOffset(const LensGeometry& g, int32_t y) {
    return g.ry - static_cast<float>(y) - 0.5f;
}

double refractiveIndex(int32_t refraction) {
    return refraction < 10 ? 1.0 : refraction * 0.1;
}

LensPoint refractPoint(const LensGeometry& g, float dx, float dy, double index) {
    const double px = dx;
    const double py = dy;
    const double rx = g.rx;
    const double ry = g.ry;
    // Height of the lens surface over the point; zero (or below, by rounding) on the rim.
    const double q = 1.0 - px * px / (rx * rx) - py * py / (ry * ry);
    // The negated test also returns the point unbent when q is NaN.
    if (!(q > 0.0)) return {dx, dy};
    const double z = static_cast<double>(g.R) * std::sqrt(q);
    if (z == 0.0) return {dx, dy};

    return {static_cast<float>(refractAxis(px, z, index)),
            static_cast<float>(refractAxis(py, z, index))};
}

// With d = 1, z = 1 and index 2, alpha is 45°, beta about 20.7° and the result about 0.549; index
// 1 gives d back.
double refractAxis(double d, double z, double index) {
    const double alpha = kHalfPi - std::acos(d / std::sqrt(d * d + z * z));  // surface slope
    const double beta = std::asin(std::sin(alpha) / index);                  // refracted ray
    return d - z * std::tan(alpha - beta);
}

LensSource lensSource(const LensGeometry& g, LensPoint p) {
    const float sx = p.nx + g.rx;
    const float sy = g.ry - p.ny;
    // Pixel centres lie at x + 0.5, so truncation gives an unbent point its own pixel.
    return {static_cast<int32_t>(sx), static_cast<int32_t>(sy)};
}

}  // namespace zk
