#include "hosts/cli/ffmpeg_util.h"

#include <cstring>

#include "core/frame.h"
#include "hosts/cli/errors.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace zk::cli {

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

FramePtr allocFrame(int width, int height, AVPixelFormat format) {
    FramePtr frame(av_frame_alloc());
    if (!frame) throw Failure("out of memory");
    frame->width = width;
    frame->height = height;
    frame->format = format;
    if (const int rc = av_frame_get_buffer(frame.get(), 0); rc < 0)
        throw Failure("cannot allocate a " + std::to_string(width) + "x" + std::to_string(height) +
                      " frame: " + avError(rc));
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane)
        std::memset(frame->buf[plane]->data, 0, frame->buf[plane]->size);
    return frame;
}

FramePtr allocBgrFrame(int width, int height) {
    FramePtr frame = allocFrame(width, height, AV_PIX_FMT_BGR24);
    if (frame->linesize[0] < stride24(width))
        throw Failure("FFmpeg gave a BGR24 row shorter than the packed stride");
    return frame;
}

void convertFrame(SwsPtr& sws, const AVFrame* src, AVFrame* dst) {
    constexpr int kFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
    SwsContext* next = sws_getCachedContext(
        sws.release(), src->width, src->height, static_cast<AVPixelFormat>(src->format), dst->width,
        dst->height, static_cast<AVPixelFormat>(dst->format), kFlags, nullptr, nullptr, nullptr);
    sws.reset(next);
    if (!next)
        throw Failure(std::string("cannot convert ") +
                      av_get_pix_fmt_name(static_cast<AVPixelFormat>(src->format)) + " to " +
                      av_get_pix_fmt_name(static_cast<AVPixelFormat>(dst->format)));
    sws_scale(next, src->data, src->linesize, 0, src->height, dst->data, dst->linesize);
}

std::string localUrl(const std::string& path) {
    return "file:" + path;
}

}  // namespace zk::cli
