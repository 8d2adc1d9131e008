#pragma once
// The packed 8-bit RGB formats the elements take besides BGR, and the exact
// repacking between them and the filters' 24-bit BGR rows: each format is the
// byte offsets of blue, green and red in its pixel; the fourth byte of a 4-byte
// pixel (alpha or padding) goes from the input to the output unchanged, as the
// effects never see it.

#include <gst/video/video.h>

#include <cstdint>
#include <vector>

#include "core/frame.h"

namespace zk::gst {

struct PackedRgbLayout {
    GstVideoFormat format;
    int bytes;    // 3 or 4 a pixel
    int b, g, r;  // offsets of the colours
    int extra;    // offset of the alpha or padding byte; -1 for 3-byte pixels
};

// The layout of one of the formats of kPackedRgbCaps, or null.
const PackedRgbLayout* packedRgbLayout(GstVideoFormat format);

// The caps formats, BGR first (it goes through without a copy).
#define ZK_GST_PACKED_RGB_FORMATS "{ BGR, RGB, BGRx, BGRA, RGBx, RGBA, xRGB, xBGR, ARGB, ABGR }"

// Frames of another packed format pass the filter as BGR rows of its own.
class BgrRepacker {
  public:
    // Packs `in` (top-down rows of `layout`) into the input BGR frame, top-down.
    ConstFrameView packed(const PackedRgbLayout& layout, const GstVideoFrame* in);
    // The output BGR frame the filter writes into, top-down.
    FrameView output(int32_t width, int32_t height);
    // Writes the output BGR frame into `out`, the extra bytes taken from `in`.
    void unpack(const PackedRgbLayout& layout, const GstVideoFrame* in, GstVideoFrame* out) const;

  private:
    int32_t width_ = 0, height_ = 0;
    std::vector<uint8_t> in_, out_;
};

}  // namespace zk::gst
