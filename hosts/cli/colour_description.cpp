#include "hosts/cli/colour_description.h"

#include <string_view>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace zk::cli {
namespace {

// Players take a picture at least 1280 wide or more than 576 lines high for HD.
bool isHd(const AVFrame& frame) {
    return frame.width >= 1280 || frame.height > 576;
}

// 576 (or 288) lines: the 625-line television standard (PAL, SECAM).
bool is625Lines(const AVFrame& frame) {
    return frame.height == 576 || frame.height == 288;
}

// The JPEG formats are full range by their definition.
bool isJpegFormat(int format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return d && std::string_view(d->name).starts_with("yuvj");
}

// The three tags share their numbering (ITU-T H.273): 0 (reserved, or RGB for
// the matrix), 2 (unspecified) and 3 (reserved) say nothing about a YUV picture.
bool isGiven(int code, int count) {
    return code != 0 && code != 2 && code != 3 && code < count;
}

}  // namespace

ColourDescription describePicture(const AVFrame& frame) {
    const bool hd = isHd(frame), pal = is625Lines(frame);
    // The file's tag where it gives one, else the guess for the picture's size.
    const auto orGuess = [&](auto tag, int count, decltype(tag) hdGuess, decltype(tag) palGuess,
                             decltype(tag) sdGuess) {
        return isGiven(tag, count) ? tag : hd ? hdGuess : pal ? palGuess : sdGuess;
    };
    ColourDescription c;
    c.matrix = orGuess(frame.colorspace, AVCOL_SPC_NB, AVCOL_SPC_BT709, AVCOL_SPC_BT470BG,
                       AVCOL_SPC_SMPTE170M);
    c.range = frame.color_range == AVCOL_RANGE_JPEG || isJpegFormat(frame.format)
                  ? AVCOL_RANGE_JPEG
                  : AVCOL_RANGE_MPEG;
    c.primaries = orGuess(frame.color_primaries, AVCOL_PRI_NB, AVCOL_PRI_BT709, AVCOL_PRI_BT470BG,
                          AVCOL_PRI_SMPTE170M);
    c.transfer = orGuess(frame.color_trc, AVCOL_TRC_NB, AVCOL_TRC_BT709, AVCOL_TRC_SMPTE170M,
                         AVCOL_TRC_SMPTE170M);
    c.siting = frame.chroma_location;
    return c;
}

ColourDescription describeWrittenPicture(const AVFrame& frame) {
    ColourDescription c;
    if (isGiven(frame.colorspace, AVCOL_SPC_NB)) c.matrix = frame.colorspace;
    if (frame.color_range == AVCOL_RANGE_JPEG || isJpegFormat(frame.format))
        c.range = AVCOL_RANGE_JPEG;
    return c;
}

AVChromaLocation usualSiting(AVCodecID codec) {
    switch (codec) {
        case AV_CODEC_ID_MJPEG:
        case AV_CODEC_ID_JPEGLS:
        case AV_CODEC_ID_MPEG1VIDEO:
            return AVCHROMA_LOC_CENTER;
        default:
            return AVCHROMA_LOC_LEFT;
    }
}

std::optional<yuv::Coefficients> rowCoefficientsOf(const ColourDescription& colour) {
    const yuv::Range range = isFullRange(colour) ? yuv::Range::Full : yuv::Range::Limited;
    switch (colour.matrix) {
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            return yuv::coefficientsOf(yuv::Matrix::Bt601, range);
        case AVCOL_SPC_BT709:
            return yuv::coefficientsOf(yuv::Matrix::Bt709, range);
        case AVCOL_SPC_BT2020_NCL:
            return yuv::coefficientsOf(yuv::Matrix::Bt2020, range);
        default:
            return std::nullopt;
    }
}

const int* swscaleTableOf(const ColourDescription& colour) {
    // FFmpeg numbers its tables as the matrix tags are numbered; it takes
    // constant-luminance BT.2020 as the non-constant one.
    return sws_getCoefficients(colour.matrix);
}

bool isFullRange(const ColourDescription& colour) {
    return colour.range == AVCOL_RANGE_JPEG;
}

void tagColour(AVCodecContext& encoder, const ColourDescription& colour) {
    encoder.colorspace = colour.matrix;
    encoder.color_range = colour.range;
    encoder.color_primaries = colour.primaries;
    encoder.color_trc = colour.transfer;
    encoder.chroma_sample_location = colour.siting;
}

void tagColour(AVFrame& frame, const ColourDescription& colour) {
    frame.colorspace = colour.matrix;
    frame.color_range = colour.range;
    frame.color_primaries = colour.primaries;
    frame.color_trc = colour.transfer;
    frame.chroma_location = colour.siting;
}

}  // namespace zk::cli
