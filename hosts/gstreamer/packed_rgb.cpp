/*
 * Converts packed RGB video frames to 24-bit BGR rows and back, so that one filter format serves
 * them all. For each frame the caller looks up the layout, calls packed, lets the filter write
 * into the view from output, then calls unpack. The order matters: packed records the size that
 * unpack later uses to read the output buffer. Both buffers are kept between frames, so frames of
 * an unchanged size need no new allocation.
 */
#include "hosts/gstreamer/packed_rgb.h"

namespace zk::gst {
namespace {

// Columns are the format, bytes per pixel, then the offsets of blue, green, red and the extra
// byte. In xRGB the padding is byte 0 and blue is byte 3, giving 3, 2, 1, 0.
constexpr PackedRgbLayout kLayouts[] = {
    {GST_VIDEO_FORMAT_BGR, 3, 0, 1, 2, -1}, {GST_VIDEO_FORMAT_RGB, 3, 2, 1, 0, -1},
    {GST_VIDEO_FORMAT_BGRx, 4, 0, 1, 2, 3}, {GST_VIDEO_FORMAT_BGRA, 4, 0, 1, 2, 3},
    {GST_VIDEO_FORMAT_RGBx, 4, 2, 1, 0, 3}, {GST_VIDEO_FORMAT_RGBA, 4, 2, 1, 0, 3},
    {GST_VIDEO_FORMAT_xRGB, 4, 3, 2, 1, 0}, {GST_VIDEO_FORMAT_ARGB, 4, 3, 2, 1, 0},
    {GST_VIDEO_FORMAT_xBGR, 4, 1, 2, 3, 0}, {GST_VIDEO_FORMAT_ABGR, 4, 1, 2, 3, 0},
};

// BGR rows of a frame kept by the repacker: top line first, each line padded
// to four bytes as GStreamer's BGR buffers and the filters' frames are.
size_t rowBytes(int32_t width) {
    // Rounds up to a multiple of four: 5 pixels are 15 bytes and take 16, while 4 pixels are 12
    // and stay 12.
    return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
}

}  // namespace

// GRAY8 is not in the table and so yields null, which the element takes as a frame to hand over
// directly.
const PackedRgbLayout* packedRgbLayout(GstVideoFormat format) {
    for (const PackedRgbLayout& l : kLayouts)
        if (l.format == format) return &l;
    return nullptr;
}

// The returned view points into in_, so it holds until the next call. The padding at the end of
// each row is not written.
ConstFrameView BgrRepacker::packed(const PackedRgbLayout& layout, const GstVideoFrame* in) {
    width_ = GST_VIDEO_FRAME_WIDTH(in);
    height_ = GST_VIDEO_FRAME_HEIGHT(in);
    in_.resize(rowBytes(width_) * static_cast<size_t>(height_));
    const auto* data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(in, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(in, 0);
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* src = data + static_cast<ptrdiff_t>(y) * stride;
        uint8_t* dst = in_.data() + rowBytes(width_) * static_cast<size_t>(y);
        for (int32_t x = 0; x < width_; ++x, src += layout.bytes, dst += 3) {
            dst[0] = src[layout.b];
            dst[1] = src[layout.g];
            dst[2] = src[layout.r];
        }
    }
    return viewTopDown(static_cast<const uint8_t*>(in_.data()), width_, height_,
                       static_cast<int>(rowBytes(width_)), 3);
}

// The size must equal that of the last packed call, since unpack walks this buffer with the
// recorded width and height. The buffer still holds the previous frame's pixels, so the filter has
// to write the whole picture.
FrameView BgrRepacker::output(int32_t width, int32_t height) {
    out_.resize(rowBytes(width) * static_cast<size_t>(height));
    return viewTopDown(out_.data(), width, height, static_cast<int>(rowBytes(width)), 3);
}

void BgrRepacker::unpack(const PackedRgbLayout& layout, const GstVideoFrame* in,
                         GstVideoFrame* out) const {
    const auto* extra = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(in, 0));
    const int inStride = GST_VIDEO_FRAME_PLANE_STRIDE(in, 0);
    auto* data = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(out, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(out, 0);
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* src = out_.data() + rowBytes(width_) * static_cast<size_t>(y);
        // Input and output rows are located separately because the two buffers may have different
        // strides.
        const uint8_t* kept = extra + static_cast<ptrdiff_t>(y) * inStride;
        uint8_t* dst = data + static_cast<ptrdiff_t>(y) * stride;
        for (int32_t x = 0; x < width_; ++x, src += 3, dst += layout.bytes, kept += layout.bytes) {
            dst[layout.b] = src[0];
            dst[layout.g] = src[1];
            dst[layout.r] = src[2];
            if (layout.extra >= 0) dst[layout.extra] = kept[layout.extra];
        }
    }
}

}  // namespace zk::gst
