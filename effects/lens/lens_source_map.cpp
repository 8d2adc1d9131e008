#include "effects/lens/lens_source_map.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "effects/lens/lens_geometry.h"
#include "effects/lens/lens_map_quads.h"
#include "effects/lens/lens_map_single.h"
#include "effects/lens/lens_refraction_estimate.h"

namespace zk {

bool LensSourceMap::prepare(int32_t width, int32_t height, int32_t refraction,
                            ptrdiff_t inputStride, SliceExecutor& slices, CpuFeatures features,
                            RowSink sink) {
    const Key key{width, height, refraction, inputStride};
    reused_ = key_ == key;
    if (reused_) return true;
    key_.reset();
    windows_ = {};
    windowsCoded_ = false;
    windowsFailed_ = false;
    const int64_t inputBytes = int64_t{height} * (inputStride < 0 ? -inputStride : inputStride);
    if (inputBytes > std::numeric_limits<int32_t>::max()) {
        offsets_.reset();
        offsetCount_ = 0;
        spans_ = {};
        return false;
    }
    try {
        build(key, slices, features, sink);
    } catch (const std::exception&) {  // no memory for a map of this size
        offsets_.reset();
        offsetCount_ = 0;
        spans_ = {};
        return false;
    }
    key_ = key;
    ++builds_;
    return true;
}

const LensWindowProgram* LensSourceMap::windowProgram(SliceExecutor& slices) {
    if (windowsFailed_) return nullptr;
    try {
        if (!windowsCoded_) {
            windowsCoded_ = true;
            windows_.start(key_->width, key_->height, key_->inputStride);
        }
        if (!windows_.complete())
            windows_.codeMore(*this, slices,
                              kCodedPixelsPerCall * static_cast<size_t>(slices.threadCount()));
    } catch (const std::exception&) {  // no memory: the kernels use the map itself
        windows_ = {};
        windowsFailed_ = true;
        return nullptr;
    }
    return &windows_;
}

namespace {

// The source column of a refracted x and the source row of a refracted y, as
// lensSource computes them: monotonic in v (rising and falling), so a source
// is decided when both ends of an estimate's interval give the same one.
int32_t sourceColumn(const LensGeometry& g, double v) {
    return static_cast<int32_t>(static_cast<float>(v) + g.rx);
}
int32_t sourceRow(const LensGeometry& g, double v) {
    return static_cast<int32_t>(g.ry - static_cast<float>(v));
}

// The estimate's source column for +v and for −v (the mirrored column), each
// -1 where the interval straddles a column.
struct DecidedPair {
    int32_t plus, minus;
};
template <int32_t (*source)(const LensGeometry&, double)>
DecidedPair decide(const LensGeometry& g, const lens::AxisEstimate& e) {
    const auto one = [&](double v) {
        const int32_t lo = source(g, v - e.tol);
        return lo == source(g, v + e.tol) ? lo : -1;
    };
    return {one(e.v), one(-e.v)};
}

}  // namespace

void LensSourceMap::build(const Key& key, SliceExecutor& slices, CpuFeatures features,
                          RowSink sink) {
    const size_t w = static_cast<size_t>(key.width);
    const size_t h = static_cast<size_t>(key.height);
    spans_.resize(h);

    const LensGeometry g = LensGeometry::of(key.width, key.height);
    const double index = refractiveIndex(key.refraction);
    const lens::IndexTerms terms = lens::IndexTerms::of(index);
    const double rx = g.rx, ry = g.ry;
    const int32_t halfWidth = (key.width + 1) / 2;
    // The per-column terms, and 1 − dx² / rx² as refractPoint's first step forms it.
    std::vector<LensColumn> columns(static_cast<size_t>(halfWidth));
    std::vector<float> dxs(static_cast<size_t>(halfWidth));
    std::vector<double> oneMinusColumn(static_cast<size_t>(halfWidth));
    for (int32_t x = 0; x < halfWidth; ++x) {
        columns[x] = lensColumn(g, x);
        dxs[x] = columns[x].dx;
        const double px = columns[x].dx;
        oneMinusColumn[x] = 1.0 - px * px / (rx * rx);
    }
    // The spans: the inside limit grows toward the centre column, so a half row's
    // inside pixels are the columns from the first inside one to the centre, and
    // its mirror half holds their mirrors. Only the spans' offsets are kept, row
    // after row, after `w` entries that keep every row's first column (counted
    // from the rectangle's) inside the buffer.
    rowBase_.resize(h);
    size_t held = w;
    for (int32_t y = 0; y < (key.height + 1) / 2; ++y) {
        const float dy = lensRowOffset(g, y);
        const int32_t first = static_cast<int32_t>(
            std::partition_point(columns.begin(), columns.end(),
                                 [&](const LensColumn& c) { return !insideLens(c, dy); }) -
            columns.begin());
        const Span span = first == halfWidth ? Span{} : Span{first, key.width - first};
        spans_[static_cast<size_t>(y)] = span;
        spans_[static_cast<size_t>(key.height - 1 - y)] = span;
    }
    for (size_t y = 0; y < h; ++y) {
        rowBase_[y] = held - static_cast<size_t>(spans_[y].begin);
        held += static_cast<size_t>(spans_[y].end - spans_[y].begin);
    }
    // Every offset of a span is written below, by the slice that owns its row pair.
    if (offsetCount_ != held) {
        offsets_.reset();
        offsetCount_ = 0;
        offsets_.reset(new int32_t[held]);
        offsetCount_ = held;
    }

    const bool quads = (features & kCpuAvx2) != 0;
    const lens::QuadTerms quadTerms{static_cast<double>(g.R),
                                    terms,
                                    g.rx,
                                    g.ry,
                                    key.width,
                                    static_cast<int32_t>(key.inputStride)};
    // Eight columns at a time in single precision first, where the rectangle fits
    // its bound; the quads decide what it leaves open.
    const bool octets = quads && lens::SingleTerms::fits(key.width, key.height);
    const lens::SingleTerms singleTerms =
        lens::SingleTerms::of(key.width, key.height, index, key.inputStride);
    std::vector<float> singleD, singleD2, singleN2m1d2;
    std::vector<double> singleK;
    if (octets) {
        for (int32_t x = 0; x < halfWidth; ++x) {
            const lens::SingleOffset c =
                lens::singleColumn(key.width, key.height, columns[x].dx, singleTerms);
            singleD.push_back(c.d);
            singleD2.push_back(c.d2);
            singleN2m1d2.push_back(c.n2m1d2);
            singleK.push_back(c.k);
        }
    }
    const lens::SingleColumns singleColumns{singleD.data(), singleD2.data(), singleN2m1d2.data(),
                                            singleK.data()};

    // Column x and its mirror width − 1 − x lie at opposite offsets dx and −dx from
    // the centre, row y and height − 1 − y at dy and −dy: exact half-integers, so
    // the four pixels are inside together, share the surface height z, and take
    // their estimates from one computation (the closed form is odd in d). Each slice
    // handles rows y of the top half and their mirrors.
    const auto offsetOf = [&](int32_t sx, int32_t sy) {
        return static_cast<int32_t>(sy * key.inputStride + static_cast<ptrdiff_t>(sx) * 3);
    };
    const auto exactOffset = [&](int32_t x, int32_t y) {
        const LensColumn column = lensColumn(g, x);
        const LensSource s = lensSource(g, refractPoint(g, column.dx, lensRowOffset(g, y), index));
        return offsetOf(s.x, s.y);
    };
    slices.run((key.height + 1) / 2, [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y) {
            const int32_t ym = key.height - 1 - y;
            int32_t* top = offsets_.get() + rowBase_[static_cast<size_t>(y)];
            int32_t* bottom = offsets_.get() + rowBase_[static_cast<size_t>(ym)];
            const float dy = lensRowOffset(g, y);
            const double py = dy;
            const lens::QuadRows rows{top, bottom, py, py * py / (ry * ry)};
            const Span span = spans_[static_cast<size_t>(y)];
            const int32_t first = span.end == 0 ? halfWidth : span.begin;
            const auto put = [&](int32_t* row, int32_t atX, int32_t atY, int32_t sx, int32_t sy) {
                row[atX] = sx >= 0 && sy >= 0 ? offsetOf(sx, sy) : exactOffset(atX, atY);
            };
            int32_t x = first;
#if defined(__x86_64__)
            // Columns x .. x + 3 in double precision, the pixels they leave open by
            // refractPoint.
            const auto quad = [&](int32_t at) {
                uint32_t undecided =
                    lens::quadOffsetsAvx2(&dxs[at], &oneMinusColumn[at], at, rows, quadTerms);
                for (; undecided != 0; undecided &= undecided - 1) {
                    const int bit = __builtin_ctz(undecided);
                    const int32_t column = at + (bit & 3);
                    const int32_t atX = bit & 4 ? key.width - 1 - column : column;
                    const int32_t atY = bit & 8 ? ym : y;
                    (atY == y ? top : bottom)[atX] = exactOffset(atX, atY);
                }
            };
            if (octets) {
                const lens::SingleOffset row = lens::singleRow(key.width, dy, singleTerms);
                uint32_t undecided[lens::kOctetRun];
                while (x + 8 <= halfWidth) {
                    const int32_t count = std::min((halfWidth - x) / 8, lens::kOctetRun);
                    lens::octetOffsetsAvx2(singleColumns, x, count, rows, row, singleTerms,
                                           undecided);
                    for (int32_t i = 0; i < count; ++i, x += 8) {
                        if (undecided[i] & 0x0f0f0f0fu) quad(x);
                        if (undecided[i] & 0xf0f0f0f0u) quad(x + 4);
                    }
                }
            }
            if (quads)
                for (; x + 4 <= halfWidth; x += 4) quad(x);
#endif
            for (; x < halfWidth; ++x) {
                const int32_t xm = key.width - 1 - x;
                const double px = columns[x].dx;
                // As refractPoint computes them.
                const double q = oneMinusColumn[x] - rows.rowTerm;
                const double z = q > 0.0 ? static_cast<double>(g.R) * std::sqrt(q) : 0.0;
                lens::AxisEstimate ex, ey;
                const double invZ = 1.0 / z;
                if (z == 0.0 || !lens::estimateAxis(px, z, invZ, terms, ex) ||
                    !lens::estimateAxis(py, z, invZ, terms, ey)) {
                    top[x] = exactOffset(x, y);
                    top[xm] = exactOffset(xm, y);
                    bottom[x] = exactOffset(x, ym);
                    bottom[xm] = exactOffset(xm, ym);
                    continue;
                }
                const DecidedPair cx = decide<&sourceColumn>(g, ex);
                const DecidedPair cy = decide<&sourceRow>(g, ey);
                put(top, x, y, cx.plus, cy.plus);
                put(top, xm, y, cx.minus, cy.plus);
                put(bottom, x, ym, cx.plus, cy.minus);
                put(bottom, xm, ym, cx.minus, cy.minus);
            }
            if (sink.row) {
                sink.row(sink.context, y);
                if (ym != y) sink.row(sink.context, ym);
            }
        }
    });
}

}  // namespace zk
