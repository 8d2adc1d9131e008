#pragma once
// The sources of four neighbouring columns of a lens row at once, decided from
// the closed-form estimate (lens_refraction_estimate.h) with the same operations
// and the same bound as the one-column form of the map builder, in vector lanes.

#include <cstdint>

#include "effects/lens/lens_geometry.h"
#include "effects/lens/lens_refraction_estimate.h"

namespace zk::lens {

// What the decisions of one map need, computed once.
struct QuadTerms {
    double rx2, ry2;  // the semi-axes squared, as refractPoint forms them
    double R;
    IndexTerms index;
    float rx, ry;
};

// For each of the four columns: the source column of the point (+) and of its
// mirror (−), the source row of the point and of the row's mirror; -1 where the
// estimate leaves the pixel to refractPoint.
struct QuadSources {
    int32_t columnPlus[4], columnMinus[4], rowPlus[4], rowMinus[4];
};

#if defined(__x86_64__)
// Columns `columns[0..3]`, all inside the lens, of the row at offset `py`.
void decideQuadAvx2(const LensColumn* columns, double py, const QuadTerms& t, QuadSources& out);
#endif

}  // namespace zk::lens
