#include "effects/glasstile/glasstile_maps.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "effects/glasstile/glasstile_axis.h"

namespace zk {

bool GlassTileMaps::prepare(int32_t width, int32_t height, GlassTileParams params) {
    const Key key{width, height, params.tileWidth, params.tileHeight, params.refraction};
    if (key_ == key) return true;
    key_.reset();
    if (int64_t{width} * 3 > std::numeric_limits<int32_t>::max()) {
        clear();
        return false;
    }
    try {
        build(key);
    } catch (const std::exception&) {  // no memory for maps of this size
        clear();
        return false;
    }
    key_ = key;
    ++builds_;
    return true;
}

void GlassTileMaps::clear() {
    rows_ = {};
    sameAs_ = {};
    sameAsLater_ = {};
    columns_ = {};
    segments_ = {};
    segmentMasks_ = {};
    segmentedPixels_ = 0;
    wideSegments_ = {};
    wideMasks_ = {};
    wideSegmentedPixels_ = 0;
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
    for (int32_t y = 0; y < key.height; ++y) {
        const int32_t sy = tileRowEdgeRule(rowWalk.next(), key.height);
        rows_[y] = sy;
        sameAs_[y] = latestWithSource[sy];
        latestWithSource[sy] = y;
    }
    sameAsLater_.assign(h, -1);
    std::fill(latestWithSource.begin(), latestWithSource.end(), -1);
    for (int32_t y = key.height - 1; y >= 0; --y) {
        sameAsLater_[y] = latestWithSource[rows_[y]];
        latestWithSource[rows_[y]] = y;
    }
    TileAxisWalk columnWalk(key.tileWidth, key.refraction);
    for (int32_t x = 0; x < key.width; ++x)
        columns_[x] = tileColumnEdgeRule(columnWalk.next(), x, key.width) * 3;
    buildSegments();
}

namespace {

// Cuts a row into segments of whole pixels, each as long as its sources fit one
// window of `window` bytes and it fits one store of `store` bytes, and calls
// `emit(windowStart, firstPixel, pixels)` for each. The windows are kept inside
// the rectangle's row, so they never read outside the frame; segments stop where
// a store would pass the row's end. Returns the pixels the segments cover.
template <typename Emit>
int32_t cutSegments(const std::vector<int32_t>& columns, int32_t window, int32_t store,
                    Emit&& emit) {
    const int32_t width = static_cast<int32_t>(columns.size());
    const int64_t rowBytes = int64_t{width} * 3;
    if (rowBytes < window) return 0;
    const int32_t mostPixels = store / 3;
    int32_t x = 0;
    while (int64_t{x} * 3 + store <= rowBytes) {
        int32_t lo = columns[x], hi = columns[x] + 3;
        int32_t count = 1;
        while (count < mostPixels && x + count < width) {
            const int32_t c = columns[x + count];
            if (std::max(hi, c + 3) - std::min(lo, c) > window) break;
            lo = std::min(lo, c);
            hi = std::max(hi, c + 3);
            ++count;
        }
        emit(static_cast<int32_t>(std::min<int64_t>(lo, rowBytes - window)), x, count);
        x += count;
    }
    return x;
}

}  // namespace

// Inside a tile the sources step by the refraction, so at factor 2 a tile's
// pixels take whole segments: five pixels from 32 bytes, or twenty-one from 128.
void GlassTileMaps::buildSegments() {
    segments_.clear();
    segmentMasks_.clear();
    segmentedPixels_ =
        cutSegments(columns_, 32, 16, [&](int32_t windowStart, int32_t x, int32_t count) {
            GlassTileSegmentMask mask;
            std::fill(std::begin(mask.pick), std::end(mask.pick), uint8_t{0x80});
            for (int32_t j = 0; j < count * 3; ++j) {
                const int32_t at = columns_[x + j / 3] + j % 3 - windowStart;
                if (at < 16)
                    mask.pick[j] = static_cast<uint8_t>(at);
                else
                    mask.pick[16 + j] = static_cast<uint8_t>(at - 16);
            }
            segments_.push_back({windowStart, x * 3});
            segmentMasks_.push_back(mask);
        });
    wideSegments_.clear();
    wideMasks_.clear();
    wideSegmentedPixels_ =
        cutSegments(columns_, 128, 64, [&](int32_t windowStart, int32_t x, int32_t count) {
            GlassTileWideMask mask{};
            for (int32_t j = 0; j < count * 3; ++j)
                mask.pick[j] = static_cast<uint8_t>(columns_[x + j / 3] + j % 3 - windowStart);
            wideSegments_.push_back({windowStart, x * 3});
            wideMasks_.push_back(mask);
        });
}

}  // namespace zk
