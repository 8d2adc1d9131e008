/*
 * Caches, for a lens rectangle, the byte offset of the refracted source pixel of each output pixel
 * inside the lens. On a changed key prepare() runs build(), which fills the offsets and row spans;
 * windowProgram() recodes them on demand. It reads the key without testing it, so a successful
 * prepare() has to come first.
 */
#include "effects/lens/lens_source_map.h"

#include <exception>
#include <limits>

#include "effects/lens/lens_geometry.h"

namespace zk {

bool LensSourceMap::prepare(int32_t width, int32_t height, int32_t refraction,
                            ptrdiff_t inputStride, SliceExecutor& slices) {
    const Key key{width, height, refraction, inputStride};
    if (key_ == key) return true;
    // Dropped before any work, so a failed build leaves no key and the next call tries again.
    key_.reset();
    windows_ = {};
    windowsCoded_ = false;
    windowsFailed_ = false;
    // A negative stride counts by its size: 1080 rows at -5760 bytes give 6,220,800.
    const int64_t inputBytes = int64_t{height} * (inputStride < 0 ? -inputStride : inputStride);
    if (inputBytes > std::numeric_limits<int32_t>::max()) {
        offsets_ = {};
        spans_ = {};
        return false;
    }
    try {
        build(key, slices);
    } catch (const std::exception&) {  // no memory for a map of this size
        offsets_ = {};
        spans_ = {};
        return false;
    }
    key_ = key;
    ++builds_;
    return true;
}

const LensWindowProgram* LensSourceMap::windowProgram() {
    if (!windowsCoded_) {
        // Set before the attempt, so a failure is not retried on each call; building a new map
        // clears it.
        windowsCoded_ = true;
        try {
            windows_.build(*this, key_->width, key_->height, key_->inputStride);
        } catch (const std::exception&) {  // no memory: the kernels use the map itself
            windows_ = {};
            windowsFailed_ = true;
        }
    }
    return windowsFailed_ ? nullptr : &windows_;
}

void LensSourceMap::build(const Key& key, SliceExecutor& slices) {
    const size_t w = static_cast<size_t>(key.width);
    const size_t h = static_cast<size_t>(key.height);
    offsets_.assign(w * h, kOutside);
    spans_.assign(h, Span{});

    const LensGeometry g = LensGeometry::of(key.width, key.height);
    const double index = refractiveIndex(key.refraction);
    std::vector<LensColumn> columns(w);
    for (int32_t x = 0; x < key.width; ++x) columns[x] = lensColumn(g, x);

    // Rows are independent: each slice writes only its own rows of the map.
    slices.run(key.height, [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y) {
            const float dy = lensRowOffset(g, y);
            int32_t* row = offsets_.data() + static_cast<size_t>(y) * w;
            Span span{key.width, 0};
            for (int32_t x = 0; x < key.width; ++x) {
                if (!insideLens(columns[x], dy)) continue;
                const LensSource s = lensSource(g, refractPoint(g, columns[x].dx, dy, index));
                // With a stride of 1920, source pixel (10, 2) gives 2 × 1920 + 10 × 3 = 3870.
                row[x] =
                    static_cast<int32_t>(s.y * key.inputStride + static_cast<ptrdiff_t>(s.x) * 3);
                if (span.begin > x) span.begin = x;
                span.end = x + 1;
            }
            // A row with no lens pixel would otherwise keep {width, 0}, whose length is negative.
            spans_[y] = span.end > 0 ? span : Span{};
        }
    });
}

}  // namespace zk
