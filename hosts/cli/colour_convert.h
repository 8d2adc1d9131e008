#pragma once
// Pictures between a file's own format and the effects' BGR24: the colour
// description a clip is read with and written with, its depth, and its alpha,
// which goes round the effects beside the frame (in the frame's opaque_ref, one
// byte per pixel, rows top-down and packed) and comes back in where the output
// holds it.
//
// convertFrame (ffmpeg_util.h) is defined here: 8-bit 4:2:0 in a matrix our rows
// know goes through them; everything else through FFmpeg's converter in its exact
// mode, given the same matrix and range.

#include <string>

#include "hosts/cli/colour_description.h"
#include "hosts/cli/ffmpeg_util.h"

namespace zk::cli {

// The description a clip read from frames like `first` (decoded by `codec`) is
// written with: its own, guessed where it says nothing, the siting guessed for
// subsampled pictures; RGB pictures are written as BT.601 limited range.
ColourDescription describeClip(const AVFrame& first, AVCodecID codec);

// The bits per sample of a format (8 for the unknown) and whether it has alpha.
int depthOf(AVPixelFormat format);
bool hasAlpha(AVPixelFormat format);

// The variant of a format with alpha (yuv420p: yuva420p, rgb24: rgba ...), or
// AV_PIX_FMT_NONE where it has none.
AVPixelFormat withAlphaOf(AVPixelFormat format);

// The planar YUV format of a chroma sampling at a depth (8, 10, 12 or 16 bits;
// other depths take the next one up), or AV_PIX_FMT_NONE.
AVPixelFormat planarYuvOf(Chroma chroma, int depth);

// Decoded pictures into BGR24 frames, the alpha of a picture that has it into
// the frame's opaque_ref (the frame's old one is dropped otherwise).
class PictureToBgr {
  public:
    PictureToBgr();
    ~PictureToBgr();
    PictureToBgr(const PictureToBgr&) = delete;
    PictureToBgr& operator=(const PictureToBgr&) = delete;

    void convert(const AVFrame* picture, AVFrame* bgr);

  private:
    SwsPtr sws_;
    FramePtr bgra_;
    AVBufferPool* alphaPool_ = nullptr;
    size_t alphaBytes_ = 0;
};

// A BGR24 frame and the alpha it carries as one BGRA frame (`bgra` allocated,
// same size); opaque where the frame carries none.
void mergeAlpha(const AVFrame* bgr, AVFrame* bgra);

// The line on standard error saying that `output` cannot hold the input's alpha.
void noteAlphaDropped(const std::string& output);

}  // namespace zk::cli
