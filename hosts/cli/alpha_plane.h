#pragma once
// The alpha of an input, which goes round the effects beside the frame (in the
// frame's opaque_ref, one byte per pixel, rows top-down and packed: the effects
// never see it) and comes back in where the output holds alpha.

#include <string>

#include "hosts/cli/ffmpeg_util.h"

namespace zk::cli {

bool hasAlpha(AVPixelFormat format);

// The variant of a format with alpha (yuv420p: yuva420p, rgb24: rgba ...), or
// AV_PIX_FMT_NONE where it has none.
AVPixelFormat withAlphaOf(AVPixelFormat format);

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
