#pragma once
// The lens of one work rectangle: an ellipse inscribed in it, with the inside
// test and the per-column terms in single precision and the refraction of one
// point in double precision. Every lens kernel computes its positions with these.

#include <cstdint>

namespace zk {

struct LensGeometry {
    float rx, ry;    // semi-axes; also the centre's position within the rectangle
    float rx2, ry2;  // their squares
    float R;         // height of the lens surface at its centre: the smaller semi-axis

    static LensGeometry of(int32_t width, int32_t height);
};

// The terms of one column x of the rectangle.
struct LensColumn {
    float dx;     // column of the pixel centre relative to the lens centre
    float limit;  // a pixel of this column is inside when dy² < limit
};
LensColumn lensColumn(const LensGeometry& g, int32_t x);

// Row y of the rectangle relative to the lens centre, sign reversed.
float lensRowOffset(const LensGeometry& g, int32_t y);

// Strict, so that pixels on the rim count as outside.
inline bool insideLens(LensColumn column, float dy) {
    const float dy2 = dy * dy;
    return dy2 < column.limit;
}

// The refractive index of a Refraction setting (tenths). A stored value below 10
// would give an index below 1, for which the refraction asks for the arcsine of
// values above 1 and moves sources out of the rectangle: it counts as 1.0, so the
// lens then shows its input unchanged.
double refractiveIndex(int32_t refraction);

// Where the ray through the point (dx, dy) comes from, by Snell's law at the lens
// surface over it. For an index of at least 1 the result lies between the centre
// and the point.
struct LensPoint {
    float nx, ny;
};
LensPoint refractPoint(const LensGeometry& g, float dx, float dy, double index);
// One axis of it: the offset d on that axis under a surface of height z > 0.
double refractAxis(double d, double z, double index);

// The source pixel of a refracted point, counted within the rectangle.
struct LensSource {
    int32_t x, y;
};
LensSource lensSource(const LensGeometry& g, LensPoint p);

}  // namespace zk
