/*
 * Allocates the frames that pass between FFmpeg and the effects, and converts between their pixel
 * formats. convertFrame uses the yuv row converters for same-size limited-range 4:2:0 to BGR24 and
 * for even-sized BGR24 to 4:2:0, and swscale for other pairs. Failed allocations and conversions
 * are thrown as Failure, with FFmpeg's own text where it returned a code.
 */
#include "hosts/cli/ffmpeg_util.h"

#include <climits>
#include <cstring>

#include "core/frame.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/yuv_convert.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace zk::cli {

// av_strerror writes a generic message even for a code it does not know, so its result needs no
// check.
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
    // Clears whole buffers rather than visible rows, so the padding at the end of each row is
    // zeroed too. The used entries of buf come first, so the first null one ends the loop.
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane)
        std::memset(frame->buf[plane]->data, 0, frame->buf[plane]->size);
    return frame;
}

FramePtr allocPackedBgrFrame(int width, int height) {
    const LayoutResult result = makeFrameLayout(width, height, 24);
    if (!result.layout) throw Failure(result.error);
    const FrameLayout& layout = *result.layout;
    // Checked before the casts to int below, which a larger size would overflow.
    if (layout.bytes > static_cast<size_t>(INT_MAX)) throw Failure("frame too large for FFmpeg");
    FramePtr frame(av_frame_alloc());
    if (!frame) throw Failure("out of memory");
    frame->buf[0] = av_buffer_allocz(static_cast<int>(layout.bytes));
    if (!frame->buf[0]) throw Failure("out of memory");
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_BGR24;
    const auto stride = static_cast<ptrdiff_t>(layout.stride);
    // With a stride of 12 and a height of 4, data[0] points 36 bytes into the buffer and linesize
    // is -12, so picture row 3 lands at offset 0.
    frame->data[0] = frame->buf[0]->data + (height - 1) * stride;  // the picture's top line
    frame->linesize[0] = static_cast<int>(-stride);
    return frame;
}

FramePtr allocBgrFrame(int width, int height) {
    FramePtr frame = allocFrame(width, height, AV_PIX_FMT_BGR24);
    // FFmpeg chooses the row length by its own alignment, so the length is checked here rather
    // than assumed.
    if (frame->linesize[0] < stride24(width))
        throw Failure("FFmpeg gave a BGR24 row shorter than the packed stride");
    return frame;
}

namespace {

bool sameSize(const AVFrame* a, const AVFrame* b) {
    return a->width == b->width && a->height == b->height;
}

// 8-bit 4:2:0 in the limited range, the usual decoded video.
bool isLimitedYuv420(const AVFrame* frame) {
    // A frame with an unspecified range counts as limited; only one marked as full range is turned
    // away.
    return frame->format == AV_PIX_FMT_YUV420P && frame->color_range != AVCOL_RANGE_JPEG;
}

// Each chroma row serves two luma rows: y = 4 and y = 5 both read chroma row 2. The offsets are
// computed as ptrdiff_t, so a negative linesize, as allocPackedBgrFrame sets, steps backwards
// correctly.
void yuv420ToBgr(const AVFrame* src, AVFrame* dst) {
    const yuv::ToBgrRow row = yuv::bestToBgrRow();
    for (int y = 0; y < src->height; ++y)
        row(src->data[0] + ptrdiff_t{y} * src->linesize[0],
            src->data[1] + ptrdiff_t{y / 2} * src->linesize[1],
            src->data[2] + ptrdiff_t{y / 2} * src->linesize[2],
            dst->data[0] + ptrdiff_t{y} * dst->linesize[0], src->width);
}

// Takes two BGR rows at a time and writes two luma rows and one row of each chroma plane. The
// height must be even: with 5 rows, the pass at y = 4 would read and write a row 5 that does not
// exist. convertFrame checks this before calling.
void bgrToYuv420(const AVFrame* src, AVFrame* dst) {
    const yuv::ToYuvRows rows = yuv::bestToYuvRows();
    for (int y = 0; y < src->height; y += 2)
        rows(src->data[0] + ptrdiff_t{y} * src->linesize[0],
             src->data[0] + ptrdiff_t{y + 1} * src->linesize[0],
             dst->data[0] + ptrdiff_t{y} * dst->linesize[0],
             dst->data[0] + ptrdiff_t{y + 1} * dst->linesize[0],
             dst->data[1] + ptrdiff_t{y / 2} * dst->linesize[1],
             dst->data[2] + ptrdiff_t{y / 2} * dst->linesize[2], src->width);
}

}  // namespace

void convertFrame(SwsPtr& sws, const AVFrame* src, AVFrame* dst) {
    // The common video conversions by our own integer rows: exact and fast.
    if (sameSize(src, dst) && isLimitedYuv420(src) && dst->format == AV_PIX_FMT_BGR24) {
        yuv420ToBgr(src, dst);
        return;
    }
    if (sameSize(src, dst) && src->format == AV_PIX_FMT_BGR24 &&
        dst->format == AV_PIX_FMT_YUV420P && src->width % 2 == 0 && src->height % 2 == 0) {
        bgrToYuv420(src, dst);
        // Records the range on the frame itself, so that later readers do not have to guess it.
        dst->color_range = AVCOL_RANGE_MPEG;
        return;
    }
    // Everything else through swscale in its exact mode, which gives the same
    // bytes on every machine.
    constexpr int kFlags =
        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
    // sws_getCachedContext either reuses the context it is given or frees it and makes a new one.
    // Ownership is therefore released first and the result taken back below; keeping the old
    // pointer in sws could free it twice.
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

// Returns false at the end of the stream, leaving the target untouched. av_frame_copy does not
// convert or allocate, so the target must already match the source frame's format and size.
bool FrameSource::readInto(AVFrame* into) {
    const AVFrame* frame = next();
    if (!frame) return false;
    if (const int rc = av_frame_copy(into, frame); rc < 0)
        throw Failure("cannot copy a frame: " + avError(rc));
    return true;
}

// The shifts are powers of two: 1 means chroma is halved in that direction, 0 means it is full
// size. Only the sampling counts, so NV12 and 10-bit 4:2:0 also give C420. Grey formats have fewer
// than three components and give Unknown.
Chroma chromaOf(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d || (d->flags & AV_PIX_FMT_FLAG_RGB) || d->nb_components < 3) return Chroma::Unknown;
    if (d->log2_chroma_w == 1 && d->log2_chroma_h == 1) return Chroma::C420;
    if (d->log2_chroma_w == 1 && d->log2_chroma_h == 0) return Chroma::C422;
    if (d->log2_chroma_w == 0 && d->log2_chroma_h == 0) return Chroma::C444;
    return Chroma::Unknown;
}

// Unknown gives AV_PIX_FMT_NONE, which callers must handle before allocating a frame.
AVPixelFormat planarYuvOf(Chroma chroma) {
    switch (chroma) {
        case Chroma::C420:
            return AV_PIX_FMT_YUV420P;
        case Chroma::C422:
            return AV_PIX_FMT_YUV422P;
        case Chroma::C444:
            return AV_PIX_FMT_YUV444P;
        case Chroma::Unknown:
            break;
    }
    return AV_PIX_FMT_NONE;
}

std::string localUrl(const std::string& path) {
    return "file:" + path;
}

}  // namespace zk::cli
