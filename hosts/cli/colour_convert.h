#pragma once
// Pictures between a file's own format and the effects' BGR24: the colour
// description a clip is read with and written with, and its depth.
//
// convertFrame (ffmpeg_util.h) is defined here: 8-bit 4:2:0 in a matrix our rows
// know goes through them; everything else through FFmpeg's converter in its exact
// mode, given the same matrix and range.

#include "hosts/cli/colour_description.h"
#include "hosts/cli/ffmpeg_util.h"

namespace zk::cli {

// The description a clip read from frames like `first` (decoded by `codec`) is
// written with: its own, guessed where it says nothing, the siting guessed for
// subsampled pictures; RGB pictures are written as BT.601 limited range.
ColourDescription describeClip(const AVFrame& first, AVCodecID codec);

// The bits per sample of a format (8 for the unknown).
int depthOf(AVPixelFormat format);

// The planar YUV format of a chroma sampling at a depth (8, 10, 12 or 16 bits;
// other depths take the next one up), or AV_PIX_FMT_NONE.
AVPixelFormat planarYuvOf(Chroma chroma, int depth);

}  // namespace zk::cli
