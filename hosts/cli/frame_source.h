#pragma once
// Where the frames of a render come from: a media file or the built-in clip.
// Every frame is BGR24, top-down as FFmpeg keeps it, with rows at least the
// packed 24-bit stride long, and carries its own pts and pkt_duration where the
// input gives them.

#include <cstdint>

#include "hosts/cli/colour_description.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

namespace zk::cli {

// How a clip's YUV source sampled its chroma (Unknown for RGB sources and the
// built-in clip); a video output keeps it where its encoder takes it.
enum class Chroma { Unknown, C420, C422, C444 };

struct ClipInfo {
    int32_t width = 0;
    int32_t height = 0;
    AVRational frameRate{25, 1};
    int64_t frameCount = -1;  // -1 when not known in advance
    // The time base of the frames' own timestamps (pts and pkt_duration), or
    // {0, 1} when frames carry none and are counted at the frame rate.
    AVRational timeBase{0, 1};
    Chroma chroma = Chroma::Unknown;
    // What the source's YUV means (read or guessed); a YUV output is written so.
    ColourDescription colour{};
    int depth = 8;       // bits per sample of the source's own pictures
    bool alpha = false;  // frames carry an alpha plane (alpha_plane.h)
};

class StreamCopy;

class FrameSource {
  public:
    virtual ~FrameSource() = default;
    virtual const ClipInfo& info() const = 0;
    // The next frame, valid until the following call, or null after the last one.
    virtual const AVFrame* next() = 0;
    // The next frame written into `into` (a BGR24 frame of the clip's size, as
    // allocPackedBgrFrame makes it); false after the last one. Sources that can
    // convert or draw straight into it do so; this one copies next().
    virtual bool readInto(AVFrame* into);
    // The input's other streams, carried beside the frames; null when none are.
    virtual StreamCopy* otherStreams() { return nullptr; }
    // After the last frame: reads on for the other streams' packets up to the
    // end of the cut. Throws Failure.
    virtual void finishReading() {}
};

}  // namespace zk::cli
