/*
 * Computes, for one geometry, which source row and column each output pixel shows, and which
 * output rows repeat one another. The result is kept under its key, so frames with the same size
 * and settings skip the work.
 */
#include "effects/glasstile/glasstile_maps.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "effects/glasstile/glasstile_axis.h"

namespace zk {

bool GlassTileMaps::prepare(int32_t width, int32_t height, GlassTileParams params) {
    const Key key{width, height, params.tileWidth, params.tileHeight, params.refraction};
    if (key_ == key) return true;
    // Cleared before the vectors change, so a failed build can't leave the old key matching
    // half-written maps.
    key_.reset();
    // Column offsets are bytes in 32 bits, so the widest row accepted is 715827882 pixels.
    if (int64_t{width} * 3 > std::numeric_limits<int32_t>::max()) {
        rows_ = {};
        sameAs_ = {};
        sameAsLater_ = {};
        columns_ = {};
        return false;
    }
    try {
        build(key);
    } catch (const std::exception&) {  // no memory for maps of this size
        rows_ = {};
        sameAs_ = {};
        sameAsLater_ = {};
        columns_ = {};
        return false;
    }
    key_ = key;
    ++builds_;
    return true;
}

void GlassTileMaps::build(const Key& key) {
    const size_t w = static_cast<size_t>(key.width);
    const size_t h = static_cast<size_t>(key.height);
    rows_.resize(h);
    sameAs_.assign(h, -1);
    columns_.resize(w);

    TileAxisWalk rowWalk(key.tileHeight, key.refraction);
    // Latest output row of each source row, to copy rows that repeat. The nearest
    // earlier row is the likeliest to lie in the same row slice.
    std::vector<int32_t> latestWithSource(h, -1);
    // With height 8, tile height 4 and refraction 2, rows_ becomes 0 2 0 2 4 6 4 6 and sameAs_
    // becomes -1 -1 0 1 -1 -1 4 5.
    for (int32_t y = 0; y < key.height; ++y) {
        const int32_t sy = tileRowEdgeRule(rowWalk.next(), key.height);
        rows_[y] = sy;
        sameAs_[y] = latestWithSource[sy];
        latestWithSource[sy] = y;
    }
    sameAsLater_.assign(h, -1);
    std::fill(latestWithSource.begin(), latestWithSource.end(), -1);
    // The same search from the bottom, for writers that go through the rows in descending order:
    // the example gives 2 3 -1 -1 6 7 -1 -1.
    for (int32_t y = key.height - 1; y >= 0; --y) {
        sameAsLater_[y] = latestWithSource[rows_[y]];
        latestWithSource[rows_[y]] = y;
    }
    TileAxisWalk columnWalk(key.tileWidth, key.refraction);
    for (int32_t x = 0; x < key.width; ++x)
        columns_[x] = tileColumnEdgeRule(columnWalk.next(), x, key.width) * 3;
}

}  // namespace zk
