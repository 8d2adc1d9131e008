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

// Columns a .. b sampling column clamp(X + d, 0, W − 1) of one sample row.
void placeClampedLine(const RowContext& row, int64_t rowFirst, int64_t a, int64_t b, int64_t d) {
    const int64_t lastColumn = row.terms.clampW - 1;
    // Up to X = −d the column is 0, from X = W − 1 − d on it is W − 1.
    const int64_t zeroEnd = std::min(b, -d);
    if (a <= zeroEnd) {
        row.cut.pushStretch(static_cast<int32_t>(rowFirst), 0,
                            static_cast<int32_t>(zeroEnd - a + 1));
        a = zeroEnd + 1;
    }
    const int64_t movingEnd = std::min(b, lastColumn - 1 - d);
    if (a <= movingEnd) {
        row.cut.pushStretch(static_cast<int32_t>(rowFirst + 3 * (a + d)), 3,
                            static_cast<int32_t>(movingEnd - a + 1));
        a = movingEnd + 1;
    }
    if (a <= b)
        row.cut.pushStretch(static_cast<int32_t>(rowFirst + 3 * lastColumn), 0,
                            static_cast<int32_t>(b - a + 1));
}

// Columns first .. last, all in wedge k: their sample row is one, their sample
// column WedgeGeometry::positionAt's clamp(f(X), 0, W − 1), f(X) = trunc(fl(X − c))
// with c = fl(along × K), along being cos A or sin A, X the column.
//
// Why f is X − n − 1 up to a column and X − n from it on, n = floor(c). With
// |X|, |c| < 2^30 every whole number met is a double. When c = n, X − c is exact:
// f(X) = X − n. Otherwise let m = X − n, so X − c = m − φ with φ = c − n in (0, 1).
// Rounding never passes a double, so fl(m − φ) lies in [m − 1, m]. Where m ≤ 0,
// X − c < 0 and f(X) ≤ m ≤ 0, which the clamp makes 0 as it does X − n − 1.
// Where m ≥ 1, f(X) is m when fl(m − φ) = m and m − 1 otherwise; fl(m − φ) = m
// exactly when φ is at most half the spacing of the doubles below m (a tie goes
// to m, whose last bit is 0), and that spacing never shrinks as m grows. So f(X)
// − X steps from −n − 1 to −n at most once, which the column search finds (for
// most wedges φ is far above that spacing, and f(X) = X − n − 1 throughout).
void placeStretch(const RowContext& row, int32_t k, int32_t first, int32_t last) {
    const WedgeFinder::Wedge& w = *row.finder.wedge(k);
    const WedgeSample start = row.geometry.positionAt(first, row.y, w.cosA, w.sinA);
    const int64_t rowFirst = row.place.first + row.place.rowStride * start.sy;
    const double c = (row.terms.centerBreak ? w.cosA : w.sinA) * row.terms.K;
    const double n = std::floor(c);
    const auto shift = static_cast<int64_t>(n);
    if (c == n) return placeClampedLine(row, rowFirst, first, last, -shift);
    // The first column from which f(X) = X − n, or last + 1.
    const auto steppedAt = [&](int64_t X) {
        return truncPosition(static_cast<double>(X) - c) == X - shift;
    };
    int64_t step = int64_t{last} + 1;
    const int64_t from = std::max<int64_t>(first, shift + 1);
    if (from <= last && steppedAt(last)) {
        int64_t before = from - 1;  // f(before) = before − n − 1, or before the search
        step = last;
        while (step - before > 1) {
            const int64_t middle = before + (step - before) / 2;
            if (steppedAt(middle))
                step = middle;
            else
                before = middle;
        }
    }
    placeClampedLine(row, rowFirst, first, step - 1, -shift - 1);
    placeClampedLine(row, rowFirst, step, last, -shift);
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
