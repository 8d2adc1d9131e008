/*
 * Splits decoded pictures into BGR24 colours and a separate alpha plane, and joins the two again
 * for an output that holds alpha. PictureToBgr::convert hangs the plane on the frame's opaque_ref,
 * and mergeAlpha later reads it from there by the same width-per-row layout, so the two must
 * change together. The format helpers tell whether a picture has alpha and which format could
 * store it.
 */
#include "hosts/cli/alpha_plane.h"

#include <cstdio>
#include <string_view>

#include "hosts/cli/errors.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/pixdesc.h>
}

namespace zk::cli {

bool hasAlpha(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
}

AVPixelFormat withAlphaOf(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_RGB24:
            return AV_PIX_FMT_RGBA;
        case AV_PIX_FMT_BGR24:
        // BGR0 already has a fourth byte as padding; in BGRA the same byte holds the alpha.
        case AV_PIX_FMT_BGR0:
            return AV_PIX_FMT_BGRA;
        case AV_PIX_FMT_RGB0:
            return AV_PIX_FMT_RGBA;
        case AV_PIX_FMT_RGB48BE:
            return AV_PIX_FMT_RGBA64BE;
        case AV_PIX_FMT_RGB48LE:
            return AV_PIX_FMT_RGBA64LE;
        default:
            break;
    }
    // The planar formats name their alpha variant: yuv420p10le, yuva420p10le; gbrp, gbrap.
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d || !(d->flags & AV_PIX_FMT_FLAG_PLANAR)) return AV_PIX_FMT_NONE;
    const std::string_view name = d->name;
    if (!name.starts_with("yuv") && !name.starts_with("gbrp")) return AV_PIX_FMT_NONE;
    // The "a" goes in after the third letter: "gbrp" becomes "gbr" + "a" + "p". A name that no
    // format has, such as the "yuvaa420p" made from yuva420p, gives AV_PIX_FMT_NONE.
    const std::string withAlpha =
        std::string(name.substr(0, 3)) + "a" + std::string(name.substr(3));
    return av_get_pix_fmt(withAlpha.c_str());
}

PictureToBgr::PictureToBgr() = default;

PictureToBgr::~PictureToBgr() {
    av_buffer_pool_uninit(&alphaPool_);  // frees the buffers once the frames give them back
}

void PictureToBgr::convert(const AVFrame* picture, AVFrame* bgr) {
    if (!hasAlpha(static_cast<AVPixelFormat>(picture->format))) {
        // A reused frame may still hold the alpha of an earlier picture, which mergeAlpha would
        // put on this one.
        av_buffer_unref(&bgr->opaque_ref);
        convertFrame(sws_, picture, bgr);
        return;
    }
    // Colour and alpha go through one conversion at the target's size, so they stay aligned even
    // when the picture is scaled.
    if (!bgra_ || bgra_->width != bgr->width || bgra_->height != bgr->height)
        bgra_ = allocFrame(bgr->width, bgr->height, AV_PIX_FMT_BGRA);
    convertFrame(sws_, picture, bgra_.get());
    const size_t bytes = static_cast<size_t>(bgr->width) * bgr->height;
    // A pool hands out buffers of one fixed size, so another byte count needs another pool. Only
    // the count matters: 100x50 and 50x100 both need 5000 bytes and share one.
    if (!alphaPool_ || alphaBytes_ != bytes) {
        av_buffer_pool_uninit(&alphaPool_);
        alphaPool_ = av_buffer_pool_init(bytes, nullptr);
        alphaBytes_ = bytes;
        if (!alphaPool_) throw Failure("out of memory");
    }
    // A buffer of the pool: the one a frame in flight still holds is never reused.
    av_buffer_unref(&bgr->opaque_ref);
    bgr->opaque_ref = av_buffer_pool_get(alphaPool_);
    if (!bgr->opaque_ref) throw Failure("out of memory");
    uint8_t* alpha = bgr->opaque_ref->data;
    // Frame rows step by linesize, which may include padding, while alpha rows step by the bare
    // width. Pool buffers are not cleared, so the loop writes each of their bytes.
    for (int y = 0; y < bgr->height; ++y) {
        const uint8_t* from = bgra_->data[0] + ptrdiff_t{y} * bgra_->linesize[0];
        uint8_t* to = bgr->data[0] + ptrdiff_t{y} * bgr->linesize[0];
        uint8_t* a = alpha + ptrdiff_t{y} * bgr->width;
        for (int x = 0; x < bgr->width; ++x, from += 4, to += 3) {
            to[0] = from[0], to[1] = from[1], to[2] = from[2];
            a[x] = from[3];
        }
    }
}

void mergeAlpha(const AVFrame* bgr, AVFrame* bgra) {
    const size_t bytes = static_cast<size_t>(bgr->width) * bgr->height;
    // A buffer too small for the frame counts as no alpha, which keeps the loop from reading past
    // its end.
    const uint8_t* alpha =
        bgr->opaque_ref && bgr->opaque_ref->size >= bytes ? bgr->opaque_ref->data : nullptr;
    for (int y = 0; y < bgr->height; ++y) {
        const uint8_t* from = bgr->data[0] + ptrdiff_t{y} * bgr->linesize[0];
        uint8_t* to = bgra->data[0] + ptrdiff_t{y} * bgra->linesize[0];
        const uint8_t* a = alpha ? alpha + ptrdiff_t{y} * bgr->width : nullptr;
        for (int x = 0; x < bgr->width; ++x, from += 3, to += 4) {
            to[0] = from[0], to[1] = from[1], to[2] = from[2];
            to[3] = a ? a[x] : 255;
        }
    }
}

void noteAlphaDropped(const std::string& output) {
    std::fprintf(stderr, "zkefx: note: %s cannot hold the input's alpha channel; it is dropped\n",
                 output.c_str());
}

}  // namespace zk::cli
