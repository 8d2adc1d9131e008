#include "hosts/cli/orientation.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "hosts/cli/errors.h"

extern "C" {
#include <libavutil/display.h>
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
// into `dst` (rows `dstStride` apart).
void turn(const uint8_t* src, ptrdiff_t srcStride, int w, int h, uint8_t* dst, ptrdiff_t dstStride,
          int bytes, Orientation o) {
    const int shownWidth = o.transpose ? h : w, shownHeight = o.transpose ? w : h;
    for (int y = 0; y < shownHeight; ++y) {
        uint8_t* out = dst + y * dstStride;
        for (int x = 0; x < shownWidth; ++x, out += bytes) {
            int sx = o.transpose ? y : x, sy = o.transpose ? x : y;
            if (o.mirrorX) sx = w - 1 - sx;
            if (o.mirrorY) sy = h - 1 - sy;
            std::memcpy(out, src + sy * srcStride + ptrdiff_t{sx} * bytes, bytes);
        }
    }
}

}  // namespace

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
