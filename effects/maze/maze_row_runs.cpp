#include "effects/maze/maze_row_runs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zk::maze {

void RunCutter::push(int32_t offset) {
    const int32_t length = run_.end - run_.begin;
    if (length == 0) {
        run_ = {pixels_, pixels_ + 1, offset, 0};
    } else if (length == 1) {
        run_.step = offset - last_;  // |difference| < 2^31: offsets lie in one buffer
        ++run_.end;
    } else if (offset - last_ == run_.step) {
        ++run_.end;
    } else {
        runs_.push_back(run_);
        run_ = {pixels_, pixels_ + 1, offset, 0};
    }
    last_ = offset;
    ++pixels_;
}

void RunCutter::pushStretch(int32_t offset, int32_t step, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        // Once the run has this step, the rest of the stretch only lengthens it.
        if (run_.end - run_.begin >= 2 && run_.step == step && offset - last_ == step) {
            const int32_t rest = count - i;
            run_.end += rest;
            pixels_ += rest;
            last_ = offset + step * (rest - 1);
            return;
        }
        push(offset);
        offset += step;
    }
}

void RunCutter::finish() {
    if (run_.end > run_.begin) runs_.push_back(run_);
    run_ = {pixels_, pixels_, 0, 0};
}

int32_t offsetAt(const std::vector<MazeMap::Run>& runs, int32_t x) {
    const auto run = std::upper_bound(runs.begin(), runs.end(), x,
                                      [](int32_t c, const MazeMap::Run& r) { return c < r.end; });
    return run->sample + run->step * (x - run->begin);
}

namespace {

struct RowContext {
    const WedgeFinder& finder;
    const WedgeGeometry& geometry;
    WedgeGeometry::Terms terms;
    SamplePlace place;
    int32_t y;
    double dy;
    RunCutter& cut;

    bool proves(int32_t k, int32_t x) const {
        return finder.proves(k, geometry.columnOffset(x), dy);
    }
    int32_t offsetOf(const WedgeSample& s) const {
        return static_cast<int32_t>(place.first + place.rowStride * s.sy + 3 * int64_t{s.sx});
    }
};

// The last column of x .. last that the edge test proves in wedge k, x proved:
// from the column where the row meets the wedge's closing edge, checked and moved
// by doubling steps, then halving between a proved and an unproved column.
int32_t lastProved(const RowContext& row, int32_t k, int32_t x, int32_t last) {
    const WedgeFinder::Wedge& w = *row.finder.wedge(k);
    // dx sin hi − dy cos hi grows with dx when sin hi > 0, shrinks below its root
    // otherwise; dy cos lo − dx sin lo shrinks past its root when sin lo > 0.
    double edge = std::numeric_limits<double>::infinity();
    if (w.sinHi < 0) edge = std::min(edge, row.dy * w.cosHi / w.sinHi);
    if (w.sinLo > 0) edge = std::min(edge, row.dy * w.cosLo / w.sinLo);
    const double column = row.terms.cx + edge / row.terms.invR;
    int32_t proved = x;
    int64_t open = int64_t{last} + 1;  // the first column known unproved, or past the end
    if (column > x) {
        const int32_t guess = column < last ? static_cast<int32_t>(column) : last;
        if (guess > x && row.proves(k, guess))
            proved = guess;
        else if (guess > x)
            open = guess;
    }
    for (int64_t step = 1; proved + 1 < open; step *= 2) {
        const auto next = static_cast<int32_t>(std::min<int64_t>(proved + step, open - 1));
        if (!row.proves(k, next)) {
            open = next;
            break;
        }
        proved = next;
    }
    while (open - proved > 1) {
        const auto middle = static_cast<int32_t>(proved + (open - proved) / 2);
        if (row.proves(k, middle))
            proved = middle;
        else
            open = middle;
    }
    return proved;
}

// Columns first .. last, all in wedge k.
//
// Why the stretch is the positions WedgeGeometry::positionAt gives. There the
// sample column is clamp(trunc(fl(X − c)), 0, W − 1) with c = fl(along × K),
// along being cos A or sin A, X the column. With |X|, |c| < 2^30, |X − c| < 2^31
// and fl(X − c) lies within 2^−23 of X − c. When c is whole, X − c is exact;
// otherwise when the fraction φ of c lies in (2^−22, 1 − 2^−22), X − c lies more
// than 2^−22 from every whole number, so fl(X − c) truncates as X − c does:
// to X − ceil(c) when X > c and to X − floor(c) ≤ 0 when X < c, which the clamp
// makes 0 as it does X − ceil(c). Either way the column is
// clamp(X − ceil(c), 0, W − 1): 0 up to ceil(c), then one more per column, then W − 1.
// Other fractions are placed column by column.
void placeStretch(const RowContext& row, int32_t k, int32_t first, int32_t last) {
    const WedgeFinder::Wedge& w = *row.finder.wedge(k);
    const WedgeSample start = row.geometry.positionAt(first, row.y, w.cosA, w.sinA);
    const double along = row.terms.centerBreak ? w.cosA : w.sinA;
    const double c = along * row.terms.K;
    const double fraction = c - std::floor(c);
    constexpr double margin = 0x1p-22;
    if (fraction != 0.0 && (fraction <= margin || fraction >= 1.0 - margin)) {
        for (int32_t x = first; x <= last; ++x)
            row.cut.push(row.offsetOf(row.geometry.positionAt(x, row.y, w.cosA, w.sinA)));
        return;
    }
    const auto shift = static_cast<int64_t>(std::ceil(c));
    const int64_t lastColumn = row.terms.clampW - 1;
    const int64_t rowFirst = row.place.first + row.place.rowStride * start.sy;
    int64_t x = first;
    // Columns up to the shift sample column 0; from shift + W − 1 on, column W − 1.
    const int64_t zeroEnd = std::min<int64_t>(last, shift);
    if (x <= zeroEnd) {
        row.cut.pushStretch(static_cast<int32_t>(rowFirst), 0,
                            static_cast<int32_t>(zeroEnd - x + 1));
        x = zeroEnd + 1;
    }
    const int64_t movingEnd = std::min<int64_t>(last, shift + lastColumn - 1);
    if (x <= movingEnd) {
        row.cut.pushStretch(static_cast<int32_t>(rowFirst + 3 * (x - shift)), 3,
                            static_cast<int32_t>(movingEnd - x + 1));
        x = movingEnd + 1;
    }
    if (x <= last)
        row.cut.pushStretch(static_cast<int32_t>(rowFirst + 3 * lastColumn), 0,
                            static_cast<int32_t>(last - x + 1));
}

}  // namespace

void rowRuns(const WedgeFinder& finder, const WedgeRect& rect, SamplePlace place, int32_t y,
             double dy, int32_t& guess, std::vector<MazeMap::Run>& runs) {
    RunCutter cut(runs);
    const WedgeGeometry& geometry = finder.geometry();
    const RowContext row{finder, geometry, geometry.terms(), place, y, dy, cut};
    // The stretch arithmetic (placeStretch) needs columns and shift inside 2^30.
    constexpr int64_t bound = int64_t{1} << 30;
    const bool stretches = row.terms.K < 0x1p30 && std::abs(int64_t{rect.xBegin}) < bound &&
                           std::abs(int64_t{rect.xEnd}) < bound;
    int32_t wedge = guess;
    for (int32_t x = rect.xBegin; x < rect.xEnd;) {
        const double dx = geometry.columnOffset(x);
        if (stretches && finder.findsWedge(dx, dy, wedge)) {
            if (x == rect.xBegin) guess = wedge;
            const int32_t last = lastProved(row, wedge, x, rect.xEnd - 1);
            placeStretch(row, wedge, x, last);
            x = last + 1;
            continue;
        }
        const WedgeSample s = finder.position(x, y, dx, dy, wedge);
        if (x == rect.xBegin) guess = wedge;
        cut.push(row.offsetOf(s));
        ++x;
    }
    cut.finish();
}

}  // namespace zk::maze
