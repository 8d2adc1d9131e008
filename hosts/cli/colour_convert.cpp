/*
 * Converts frames between pixel formats with the matrix and range that belong to each YUV side,
 * and answers questions about formats and clips. convertFrame tries the integer rows for 8-bit
 * 4:2:0 from or to BGR24 at equal size, and falls back to swscale for the rest. Both routes take
 * their colour description from describePicture for the source and describeWrittenPicture for the
 * destination, so a change to one route's choice of matrix or range must be made in the other too.
 */
#include "hosts/cli/colour_convert.h"

#include "hosts/cli/errors.h"
#include "hosts/cli/yuv_convert.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace zk::cli {
namespace {

const AVPixFmtDescriptor* descriptorOf(int format) {
    return av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
}

// Formats without the RGB flag count from three components up, which leaves out grey (one
// component) and grey with alpha (two).
bool isYuv(int format) {
    const AVPixFmtDescriptor* d = descriptorOf(format);
    return d && !(d->flags & AV_PIX_FMT_FLAG_RGB) && d->nb_components >= 3;
}

bool sameSize(const AVFrame* a, const AVFrame* b) {
    return a->width == b->width && a->height == b->height;
}

// The layouts our rows read and write: 8-bit 4:2:0 (the JPEG variant is the same
// bytes in the full range).
bool isYuv420(int format) {
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

// Two luma rows share one chroma row: y = 2 and y = 3 both read chroma row 1. An odd height works,
// because the chroma height is rounded up: with 5 rows, y = 4 reads chroma row 2, the last of
// three.
void yuv420ToBgr(const yuv::Coefficients& k, const AVFrame* src, AVFrame* dst) {
    const yuv::ToBgrRow row = yuv::bestToBgrRow();
    for (int y = 0; y < src->height; ++y)
        row(k, src->data[0] + ptrdiff_t{y} * src->linesize[0],
            src->data[1] + ptrdiff_t{y / 2} * src->linesize[1],
            src->data[2] + ptrdiff_t{y / 2} * src->linesize[2],
            dst->data[0] + ptrdiff_t{y} * dst->linesize[0], src->width);
}

// Takes two BGR rows at a time to make two luma rows and one row of each chroma plane. The height
// must be even, which convertFrame checks: with 5 rows, y = 4 would read and write row 5, past the
// end of the frame.
void bgrToYuv420(const yuv::Coefficients& k, const AVFrame* src, AVFrame* dst) {
    const yuv::ToYuvRows rows = yuv::bestToYuvRows();
    for (int y = 0; y < src->height; y += 2)
        rows(k, src->data[0] + ptrdiff_t{y} * src->linesize[0],
             src->data[0] + ptrdiff_t{y + 1} * src->linesize[0],
             dst->data[0] + ptrdiff_t{y} * dst->linesize[0],
             dst->data[0] + ptrdiff_t{y + 1} * dst->linesize[0],
             dst->data[1] + ptrdiff_t{y / 2} * dst->linesize[1],
             dst->data[2] + ptrdiff_t{y / 2} * dst->linesize[2], src->width);
}

// Gives FFmpeg's converter the matrix and range of each YUV side (it would take
// BT.601 and the format's range otherwise); only when they change, since
// setting them rebuilds its tables.
void setColourDetails(SwsContext* sws, const AVFrame* src, const AVFrame* dst) {
    int *inverse = nullptr, *table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(sws, &inverse, &srcRange, &table, &dstRange, &brightness,
                                 &contrast, &saturation) < 0)
        return;
    // Starts from the converter's present values, so a side that is not YUV keeps its own.
    const int* wantInverse = inverse;
    const int* wantTable = table;
    int wantSrcRange = srcRange, wantDstRange = dstRange;
    if (isYuv(src->format)) {
        const ColourDescription c = describePicture(*src);
        wantInverse = swscaleTableOf(c);
        wantSrcRange = isFullRange(c);
    }
    if (isYuv(dst->format)) {
        const ColourDescription c = describeWrittenPicture(*dst);
        wantTable = swscaleTableOf(c);
        wantDstRange = isFullRange(c);
    }
    if (wantInverse != inverse || wantTable != table || wantSrcRange != srcRange ||
        wantDstRange != dstRange)
        sws_setColorspaceDetails(sws, wantInverse, wantSrcRange, wantTable, wantDstRange,
                                 brightness, contrast, saturation);
}

}  // namespace

void convertFrame(SwsPtr& sws, const AVFrame* src, AVFrame* dst) {
    // 8-bit 4:2:0 video by our own integer rows: exact and fast.
    if (sameSize(src, dst) && isYuv420(src->format) && dst->format == AV_PIX_FMT_BGR24) {
        // No coefficients for this description means the rows cannot do it, and the picture goes
        // on to swscale.
        if (const auto k = rowCoefficientsOf(describePicture(*src))) {
            yuv420ToBgr(*k, src, dst);
            return;
        }
    }
    if (sameSize(src, dst) && src->format == AV_PIX_FMT_BGR24 && isYuv420(dst->format) &&
        src->width % 2 == 0 && src->height % 2 == 0) {
        const ColourDescription written = describeWrittenPicture(*dst);
        if (const auto k = rowCoefficientsOf(written)) {
            bgrToYuv420(*k, src, dst);
            // Records on the frame the range its samples were written in, so that later readers
            // interpret them correctly.
            dst->color_range = written.range;
            return;
        }
    }
    // Everything else through swscale in its exact mode, which gives the same
    // bytes on every machine.
    constexpr int kFlags =
        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
    // sws_getCachedContext returns the old context when sizes, formats and flags still match, and
    // otherwise frees it and makes a new one. Ownership is therefore released first; if sws kept
    // the pointer, the old context could be freed twice.
    SwsContext* next = sws_getCachedContext(
        sws.release(), src->width, src->height, static_cast<AVPixelFormat>(src->format), dst->width,
        dst->height, static_cast<AVPixelFormat>(dst->format), kFlags, nullptr, nullptr, nullptr);
    // Stored before the null test, so after a failure sws is empty and a later call starts afresh.
    sws.reset(next);
    if (!next)
        throw Failure(std::string("cannot convert ") +
                      av_get_pix_fmt_name(static_cast<AVPixelFormat>(src->format)) + " to " +
                      av_get_pix_fmt_name(static_cast<AVPixelFormat>(dst->format)));
    // Needed on each call, before scaling: a reused context still has the colour details of the
    // previous picture, and a change from BT.601 to BT.709 at the same size and format does not
    // replace the context.
    setColourDetails(next, src, dst);
    sws_scale(next, src->data, src->linesize, 0, src->height, dst->data, dst->linesize);
}

ColourDescription describeClip(const AVFrame& first, AVCodecID codec) {
    if (!isYuv(first.format)) return {};
    ColourDescription c = describePicture(first);
    const AVPixFmtDescriptor* d = descriptorOf(first.format);
    // Siting matters only where chroma is subsampled in some direction; 4:4:4 has both shifts at 0
    // and stays unspecified. A siting stated by the picture wins over the codec's usual one.
    if (c.siting == AVCHROMA_LOC_UNSPECIFIED && (d->log2_chroma_w || d->log2_chroma_h))
        c.siting = usualSiting(codec);
    return c;
}

// The first component stands for the format: yuv420p10le gives 10. An unknown format counts as 8
// bits.
int depthOf(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return d && d->nb_components > 0 ? d->comp[0].depth : 8;
}

AVPixelFormat planarYuvOf(Chroma chroma, int depth) {
    // Rows follow the chroma layout, columns the depths 8, 10, 12 and 16. The names without an
    // ending stand for the machine's own byte order.
    static constexpr AVPixelFormat kFormats[3][4] = {
        {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P10, AV_PIX_FMT_YUV420P12, AV_PIX_FMT_YUV420P16},
        {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV422P10, AV_PIX_FMT_YUV422P12, AV_PIX_FMT_YUV422P16},
        {AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV444P10, AV_PIX_FMT_YUV444P12, AV_PIX_FMT_YUV444P16},
    };
    // Rounds up to the next depth in the table so that no bits are lost: 9 takes the 10-bit column
    // and 14 the 16-bit one.
    const int column = depth <= 8 ? 0 : depth <= 10 ? 1 : depth <= 12 ? 2 : 3;
    switch (chroma) {
        case Chroma::C420:
            return kFormats[0][column];
        case Chroma::C422:
            return kFormats[1][column];
        case Chroma::C444:
            return kFormats[2][column];
        case Chroma::Unknown:
            break;
    }
    return AV_PIX_FMT_NONE;
}

}  // namespace zk::cli
