#include "hosts/cli/orientation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "hosts/cli/errors.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

namespace zk::cli {

Orientation orientationOf(const AVStream* stream, std::optional<double>& otherAngle) {
    otherAngle.reset();
    size_t size = 0;
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    if (!matrix || size < 9 * sizeof(int32_t)) return {};
    // The clockwise turn that shows the picture, in [0, 360).
    double theta = -std::round(av_display_rotation_get(matrix));
    if (std::isnan(theta)) return {};
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    // The matrix's signs tell a mirror apart from a turn. In the terms of
    // FFmpeg's transpose filter: clock is a transpose read bottom-up, cclock one
    // read right to left, and their flipped forms the plain transpose and both.
    if (std::fabs(theta - 90) < 1.0) {
        if (matrix[3] > 0) return {true, false, false};
        return {true, false, true};
    }
    if (std::fabs(theta - 270) < 1.0) {
        if (matrix[3] < 0) return {true, true, true};
        return {true, true, false};
    }
    if (std::fabs(theta - 180) < 1.0) return {false, matrix[0] < 0, matrix[4] < 0};
    if (std::fabs(theta) < 1.0 || std::fabs(theta - 360) < 1.0)
        return {false, false, matrix[4] < 0};
    otherAngle = theta;
    return {};
}

namespace {

// Turns a picture of `w` x `h` pixels of `bytes` each, rows `srcStride` apart,
// into `dst` (rows `dstStride` apart). A turn reads the picture down its
// columns, so it goes in square tiles that stay in the cache.
template <int bytes>
void turnSamples(const uint8_t* src, ptrdiff_t srcStride, int w, int h, uint8_t* dst,
                 ptrdiff_t dstStride, Orientation o) {
    constexpr int kTile = 32;
    const int shownWidth = o.transpose ? h : w, shownHeight = o.transpose ? w : h;
    for (int top = 0; top < shownHeight; top += kTile)
        for (int left = 0; left < shownWidth; left += kTile)
            for (int y = top; y < std::min(top + kTile, shownHeight); ++y) {
                uint8_t* out = dst + y * dstStride + ptrdiff_t{left} * bytes;
                for (int x = left; x < std::min(left + kTile, shownWidth); ++x, out += bytes) {
                    int sx = o.transpose ? y : x, sy = o.transpose ? x : y;
                    if (o.mirrorX) sx = w - 1 - sx;
                    if (o.mirrorY) sy = h - 1 - sy;
                    std::memcpy(out, src + sy * srcStride + ptrdiff_t{sx} * bytes, bytes);
                }
            }
}

void turn(const uint8_t* src, ptrdiff_t srcStride, int w, int h, uint8_t* dst, ptrdiff_t dstStride,
          int bytes, Orientation o) {
    // The sample size as a constant, so that each copy is one move.
    switch (bytes) {
        case 1:
            return turnSamples<1>(src, srcStride, w, h, dst, dstStride, o);
        case 2:
            return turnSamples<2>(src, srcStride, w, h, dst, dstStride, o);
        default:
            return turnSamples<3>(src, srcStride, w, h, dst, dstStride, o);
    }
}

}  // namespace

bool turnsByPlanes(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d || !(d->flags & AV_PIX_FMT_FLAG_PLANAR) ||
        (d->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL)) ||
        d->log2_chroma_w != d->log2_chroma_h)
        return false;
    for (int c = 0; c < d->nb_components; ++c)
        if (d->comp[c].step != d->comp[0].step || d->comp[c].step > 2) return false;
    return true;
}

void orientPlanes(const AVFrame* src, AVFrame* dst, Orientation o) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(src->format));
    const int bytes = d->comp[0].step;
    for (int plane = 0; plane < av_pix_fmt_count_planes(static_cast<AVPixelFormat>(src->format));
         ++plane) {
        // The chroma planes (1 and 2 of YUV) are subsampled; luma and alpha are not.
        const bool chroma = (plane == 1 || plane == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
        const int shift = chroma ? d->log2_chroma_w : 0;
        turn(src->data[plane], src->linesize[plane], AV_CEIL_RSHIFT(src->width, shift),
             AV_CEIL_RSHIFT(src->height, shift), dst->data[plane], dst->linesize[plane], bytes, o);
    }
}

void orient(const AVFrame* src, AVFrame* dst, Orientation o) {
    const int w = src->width, h = src->height;
    turn(src->data[0], src->linesize[0], w, h, dst->data[0], dst->linesize[0], 3, o);
    // The alpha beside the picture (packed top-down rows) turns with it.
    av_buffer_unref(&dst->opaque_ref);
    if (!src->opaque_ref) return;
    dst->opaque_ref = av_buffer_alloc(src->opaque_ref->size);
    if (!dst->opaque_ref) throw Failure("out of memory");
    turn(src->opaque_ref->data, w, w, h, dst->opaque_ref->data, o.transpose ? h : w, 1, o);
}

}  // namespace zk::cli
