#pragma once
// One axis of the tile grid: which source index each destination index shows,
// and the edge rules that keep sources on the axis. Rows and columns use the same
// walk but different edge rules.

#include <cstdint>

namespace zk {

// Visits the destination indices 0, 1, 2, ... of an axis in order. The counter j
// runs from -g to h - 1 inside a tile (h = T / 2, g = T - h); when it reaches h the
// anchor moves on by one tile. Sources are 64-bit: stored settings can hold any
// tile size and factor, and j × R + a must not wrap for them.
class TileAxisWalk {
  public:
    TileAxisWalk(int32_t tileSize, int32_t refraction)
        : tile_(tileSize),
          refraction_(refraction),
          half_(tileSize / 2),
          rest_(tileSize / 2 + tileSize % 2) {}

    // The source index of the next destination index, before the edge rule. A tile
    // size below 2 never meets the counter: the whole axis is one tile at 0.
    int64_t next() {
        const int64_t source = counter_ * refraction_ + anchor_;
        if (++counter_ == half_) {
            anchor_ += tile_;
            counter_ = -rest_;
        }
        return source;
    }

  private:
    int64_t tile_, refraction_, half_, rest_;
    int64_t counter_ = 0;
    int64_t anchor_ = 0;
};

// Rows: sources before the axis repeat its first row, beyond it its last row.
inline int32_t tileRowEdgeRule(int64_t source, int32_t length) {
    if (source < 0) return 0;
    if (source >= length) return length - 1;
    return static_cast<int32_t>(source);
}

// Columns: sources before the axis repeat its first column; sources beyond it show
// the destination's own column.
inline int32_t tileColumnEdgeRule(int64_t source, int32_t destination, int32_t length) {
    if (source < 0) return 0;
    if (source >= length) return destination;
    return static_cast<int32_t>(source);
}

}  // namespace zk
