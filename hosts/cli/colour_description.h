#pragma once
// What a YUV picture's numbers mean: its matrix, range, primaries, transfer and
// chroma siting. A file's tags say it; where a tag is missing, the command
// guesses as players do (HD as BT.709, SD as BT.601 of 525 or 625 lines,
// limited range except for the JPEG formats), and a video output is tagged with
// what was read or guessed, so that what it shows is what the input showed.

#include <optional>

#include "hosts/cli/yuv_coefficients.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace zk::cli {

struct ColourDescription {
    AVColorSpace matrix = AVCOL_SPC_SMPTE170M;
    AVColorRange range = AVCOL_RANGE_MPEG;
    AVColorPrimaries primaries = AVCOL_PRI_SMPTE170M;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_SMPTE170M;
    AVChromaLocation siting = AVCHROMA_LOC_UNSPECIFIED;
    bool operator==(const ColourDescription&) const = default;
};

// The description of a decoded picture of `frame`'s size and format: its own
// tags, each missing one guessed. Its siting is the frame's own (unspecified
// when the frame does not say).
ColourDescription describePicture(const AVFrame& frame);

// The description of a picture being written: its own matrix and range tags;
// an untagged one is BT.601 (the JPEG formats full range), as FFmpeg's
// encoders take it.
ColourDescription describeWrittenPicture(const AVFrame& frame);

// The siting of a subsampled picture decoded by `codec` that does not say:
// the centre for JPEG and MPEG-1, the left edge for MPEG-2, H.264 and the others.
AVChromaLocation usualSiting(AVCodecID codec);

// The coefficients of our own rows for a description, or nothing for a
// matrix they do not know (FFmpeg's converter takes those).
std::optional<yuv::Coefficients> rowCoefficientsOf(const ColourDescription& colour);

// FFmpeg's converter's coefficient table for the description's matrix (an
// SWS_CS_* table) and whether its range is full.
const int* swscaleTableOf(const ColourDescription& colour);
bool isFullRange(const ColourDescription& colour);

// Writes the description into an encoder's or a frame's colour fields.
void tagColour(AVCodecContext& encoder, const ColourDescription& colour);
void tagColour(AVFrame& frame, const ColourDescription& colour);

}  // namespace zk::cli
