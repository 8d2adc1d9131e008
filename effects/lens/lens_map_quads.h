#pragma once
// The offsets of four neighbouring columns of a lens row pair at once, decided
// from the closed-form estimate (lens_refraction_estimate.h) with the same
// operations and the same bound as the one-column form of the map builder, in
// vector lanes.

#include <cstddef>
#include <cstdint>

#include "effects/lens/lens_geometry.h"
#include "effects/lens/lens_refraction_estimate.h"

namespace zk::lens {

// What the decisions of one map need, computed once.
struct QuadTerms {
    double R;
    IndexTerms index;
    float rx, ry;
    int32_t width;   // of the rectangle: column x's mirror is width − 1 − x
    int32_t stride;  // of the input rows, in bytes
};

// One row y of the top half and its mirror row: their offsets, and the row's
// terms refractPoint forms.
struct QuadRows {
    int32_t* top;
    int32_t* bottom;
    double py;       // the row's offset dy
    double rowTerm;  // py² / ry²
};

#if defined(__x86_64__)
// Columns x .. x + 3, all inside the lens, and their mirrors, in both rows:
// `dx[k]` and `oneMinusColumn[k]` (1 − dx² / rx²) are column x + k's. Writes the
// offsets of every decided pixel and returns the undecided ones for refractPoint,
// bit k: (x + k, top), 4 + k: its mirror in the top row, 8 + k and 12 + k the
// same in the bottom row.
uint32_t quadOffsetsAvx2(const float* dx, const double* oneMinusColumn, int32_t x,
                         const QuadRows& rows, const QuadTerms& t);
#endif

}  // namespace zk::lens
