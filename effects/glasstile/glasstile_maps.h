#pragma once
// The source row of every row and the source column of every column of a tiled
// rectangle, computed once for a geometry and reused for every frame until the
// rectangle's size or a tile setting changes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zk {

struct GlassTileParams {
    int32_t tileWidth = 20;   // tile size along a row; any stored value
    int32_t tileHeight = 20;  // tile size across rows
    int32_t refraction = 2;   // shrink factor inside a tile
};

// A piece of a row that a vector kernel writes with one 16-byte store: a few
// whole pixels from `destinationByte` (bytes from the rectangle's first column)
// whose source bytes all lie in the 32 bytes from `sourceByte`. The store's
// bytes after those pixels belong to the next piece, written after it.
struct GlassTileSegment {
    int32_t sourceByte;
    int32_t destinationByte;
};
// Where each of the 16 stored bytes comes from in the 32-byte window: the first
// 16 entries pick from its first half, the last 16 from its second half (the same
// output byte), 0x80 for none; the two halves are then or'ed.
struct alignas(32) GlassTileSegmentMask {
    uint8_t pick[32];
};

// The same for 64-byte stores from 128-byte windows: each entry picks one byte
// of the window (0 .. 127) for its output byte.
struct alignas(64) GlassTileWideMask {
    uint8_t pick[64];
};

class GlassTileMaps {
  public:
    // Makes the maps fit a width × height rectangle; false (and the maps empty) when
    // their memory cannot be had, or when a row is too long for 32-bit offsets.
    bool prepare(int32_t width, int32_t height, GlassTileParams params);

    // Source row of row y, within the rectangle.
    int32_t sourceRow(int32_t y) const { return rows_[static_cast<size_t>(y)]; }
    // The nearest earlier row with the same source row (its output is the same), or -1.
    int32_t sameAsRow(int32_t y) const { return sameAs_[static_cast<size_t>(y)]; }
    // The nearest later row with the same source row, or -1: for rows walked
    // from the last to the first (top-down frames, walked in memory order).
    int32_t sameAsLaterRow(int32_t y) const { return sameAsLater_[static_cast<size_t>(y)]; }
    // Byte offsets of the source columns from the rectangle's first column.
    const int32_t* columnOffsets() const { return columns_.data(); }

    // The row cut into segments, first pixel first; the pixels from
    // segmentedPixels() on are left to a kernel's plain tail. No segments when the
    // rectangle is narrower than one 32-byte window.
    const GlassTileSegment* segments() const { return segments_.data(); }
    const GlassTileSegmentMask* segmentMasks() const { return segmentMasks_.data(); }
    int32_t segmentCount() const { return static_cast<int32_t>(segments_.size()); }
    int32_t segmentedPixels() const { return segmentedPixels_; }
    // The row cut into segments for 64-byte stores (none below 43 pixels).
    const GlassTileSegment* wideSegments() const { return wideSegments_.data(); }
    const GlassTileWideMask* wideMasks() const { return wideMasks_.data(); }
    int32_t wideSegmentCount() const { return static_cast<int32_t>(wideSegments_.size()); }
    int32_t wideSegmentedPixels() const { return wideSegmentedPixels_; }

    uint64_t builds() const { return builds_; }
    // Bytes of memory the maps hold.
    size_t heldBytes() const {
        return (rows_.capacity() + sameAs_.capacity() + sameAsLater_.capacity() +
                columns_.capacity()) *
                   sizeof(int32_t) +
               segments_.capacity() * sizeof(GlassTileSegment) +
               segmentMasks_.capacity() * sizeof(GlassTileSegmentMask) +
               wideSegments_.capacity() * sizeof(GlassTileSegment) +
               wideMasks_.capacity() * sizeof(GlassTileWideMask);
    }

  private:
    struct Key {
        int32_t width, height, tileWidth, tileHeight, refraction;
        bool operator==(const Key&) const = default;
    };
    void build(const Key& key);
    void buildSegments();
    void clear();

    std::optional<Key> key_;
    std::vector<int32_t> rows_;
    std::vector<int32_t> sameAs_;
    std::vector<int32_t> sameAsLater_;
    std::vector<int32_t> columns_;
    std::vector<GlassTileSegment> segments_;
    std::vector<GlassTileSegmentMask> segmentMasks_;
    int32_t segmentedPixels_ = 0;
    std::vector<GlassTileSegment> wideSegments_;
    std::vector<GlassTileWideMask> wideMasks_;
    int32_t wideSegmentedPixels_ = 0;
    uint64_t builds_ = 0;
};

}  // namespace zk
