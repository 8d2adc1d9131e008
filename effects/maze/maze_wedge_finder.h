#pragma once
// The wedge of a pixel without its arc tangent: two cross products against the
// edges of a candidate wedge, each with a margin that covers every rounding of
// WedgeGeometry::wedgeOf, decide floor(atan2(dy, dx) × P1) exactly, or leave the
// pixel to wedgeOf itself. The map builders try the wedge of the pixel before
// (along a row it changes only at an edge), then its neighbours.
//
// Why the decision is exact. Let t = θ P1 with θ the true angle of (dx, dy);
// wedgeOf computes fl(fl(atan2) × P1), within 6 u |t| of t (u = 2^-53; atan2
// taken within 4 u, glibc documents 1 ulp; the product rounds once). The wedge k
// holds t in [k, k + 1); with m = 64 u (|k| + 2), every θ whose t lies in
// [k + m, k + 1 − m] gives floor = k, with more than 5 times that rounding to spare
// (computing the edges (k + m) / P1 rounds them by 3 u (|k| + 1) more). The edge
// angles lo < hi of that interval, when hi − lo <= π and both lie inside (−π, π)
// so that the cone between them does not hold atan2's cut, are tested as
//   dy cos lo − dx sin lo = r sin(θ − lo) > 0  and  dx sin hi − dy cos hi > 0,
// each computed with table cosines and sines within 4 u and two roundings, so
// within 8 u (|dx| + |dy|) of its value: a computed value above 16 u (|dx| + |dy|)
// proves the sign. Both positive put θ strictly inside (lo, hi).

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "effects/maze/maze_wedge.h"

namespace zk::maze {

class WedgeFinder {
  public:
    // More wedges than this are left to wedgeOf (the tables would grow with them).
    static constexpr int32_t kMaxDivisions = 4096;

    WedgeFinder(const WedgeGeometry& geometry, int32_t divisions) : geometry_(geometry) {
        if (divisions == 0 || std::abs(int64_t{divisions}) > kMaxDivisions) return;
        constexpr double u = 0x1p-53;
        const double p1 = geometry.wedgesPerRadian();
        // t = θ P1 lies within |P1| π (1 + 6 u): its floor within ±(|D| + 1).
        first_ = -std::abs(divisions) - 1;
        const int32_t last = std::abs(divisions);
        wedges_.resize(static_cast<size_t>(last - first_ + 1));
        for (int32_t k = first_; k <= last; ++k) {
            Wedge& w = wedges_[static_cast<size_t>(k - first_)];
            const double m = 64.0 * u * (std::abs(k) + 2);
            const double a = (k + m) / p1;
            const double b = (k + 1 - m) / p1;
            const double lo = std::min(a, b), hi = std::max(a, b);
            constexpr double kPi = 3.141592653589793;
            // The double π lies below π: inside (−kPi, kPi) is inside (−π, π).
            w.decides = lo < hi && hi - lo < kPi && lo > -kPi && hi < kPi;
            w.cosLo = std::cos(lo);
            w.sinLo = std::sin(lo);
            w.cosHi = std::cos(hi);
            w.sinHi = std::sin(hi);
            const double A = geometry.angleOf(k);
            w.cosA = std::cos(A);
            w.sinA = std::sin(A);
        }
    }

    // The sample of pixel (x, y) at offsets dx and dy; `guess` is a wedge to try
    // first and becomes the pixel's.
    WedgeSample sample(int32_t x, int32_t y, double dx, double dy, int32_t& guess) const {
        WedgeSample s = position(x, y, dx, dy, guess);
        s.r = WedgeGeometry::weightOf(dx, dy);
        return s;
    }
    // Only its position (r left 0), for maps that keep their weights.
    WedgeSample position(int32_t x, int32_t y, double dx, double dy, int32_t& guess) const {
        if (findsWedge(dx, dy, guess)) {
            const Wedge& w = *wedge(guess);
            return geometry_.positionAt(x, y, w.cosA, w.sinA);
        }
        const double wedge = geometry_.wedgeOf(dx, dy);
        guess = std::isfinite(wedge) && std::fabs(wedge) <= kMaxDivisions + 1
                    ? static_cast<int32_t>(wedge)
                    : 0;
        const double A = geometry_.angleOf(wedge);
        return geometry_.positionAt(x, y, std::cos(A), std::sin(A));
    }

    // True when the edge test proves (dx, dy) in wedge `guess`, guess + 1 or
    // guess − 1, tried in that order; `guess` becomes the wedge proved.
    bool findsWedge(double dx, double dy, int32_t& guess) const {
        for (const int32_t k : {guess, guess + 1, guess - 1})
            if (proves(k, dx, dy)) {
                guess = k;
                return true;
            }
        return false;
    }
    // True when the edge test proves (dx, dy) in wedge k. Along a row (dy fixed)
    // both cross products are affine in dx and the computed dx grows with the
    // column, so two columns proved in wedge k prove every column between them.
    bool proves(int32_t k, double dx, double dy) const {
        const Wedge* w = wedge(k);
        return w != nullptr && holds(*w, dx, dy);
    }

    struct Wedge {
        bool decides;
        double cosLo, sinLo, cosHi, sinHi;  // the edges of the sure part of the wedge
        double cosA, sinA;                  // of the wedge's angle, as sample() computes them
    };
    const WedgeGeometry& geometry() const { return geometry_; }
    // The table entry of wedge k, null where there is none.
    const Wedge* wedge(int32_t k) const {
        const size_t at = static_cast<size_t>(k - first_);
        return k < first_ || at >= wedges_.size() ? nullptr : &wedges_[at];
    }

  private:
    static bool holds(const Wedge& w, double dx, double dy) {
        constexpr double u = 0x1p-53;
        const double slack = 16.0 * u * (std::fabs(dx) + std::fabs(dy));
        return w.decides && dy * w.cosLo - dx * w.sinLo > slack &&
               dx * w.sinHi - dy * w.cosHi > slack;
    }

    const WedgeGeometry& geometry_;
    int32_t first_ = 0;
    std::vector<Wedge> wedges_;
};

}  // namespace zk::maze
