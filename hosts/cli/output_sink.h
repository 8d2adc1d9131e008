#pragma once
// Where the frames of a render go: an image (the last frame), a numbered image
// sequence (every frame) or a video file, chosen by the output name.

#include <memory>
#include <string>
#include <vector>

#include "hosts/cli/encoder_options.h"
#include "hosts/cli/frame_source.h"
#include "hosts/cli/output_file.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavformat/avformat.h>
}

namespace zk::cli {

enum class OutputKind { Image, Sequence, Video };

struct OutputTarget {
    OutputKind kind = OutputKind::Image;
    std::string path;
    const AVOutputFormat* format = nullptr;   // the muxer of a video
    AVCodecID imageCodec = AV_CODEC_ID_NONE;  // the encoder of an image or sequence
    Chroma chroma = Chroma::Unknown;          // asked for by the user; Unknown: the input's
    EncoderOptions encoder;                   // of a video
};

// Tells what `path` names from its extension and printf pattern. Throws UsageError
// when no image or video format matches.
OutputTarget classifyOutput(const std::string& path);

class OutputSink {
  public:
    // A sink destroyed before its files are published leaves no file behind.
    virtual ~OutputSink() = default;
    // Takes one BGR24 frame (top-down) of the clip's size.
    virtual void write(const AVFrame* frame) = 0;
    // Completes the output in its temporary files. Throws Failure.
    virtual void finish() = 0;
    // The files that finish() completed, for one Publication of them all.
    virtual std::vector<PendingFile*> files() = 0;
    // finish(), then publishes the files under their final names. Throws Failure.
    void commit();
};

// Opens the output for a clip of `clip`'s size and rate. A video output also
// carries `streams` (the input's other streams) when given. Throws Failure.
std::unique_ptr<OutputSink> openSink(const OutputTarget& target, const ClipInfo& clip,
                                     StreamCopy* streams = nullptr);

// Writes every frame to each of `sinks` in turn.
std::unique_ptr<OutputSink> teeSinks(std::unique_ptr<OutputSink> first,
                                     std::unique_ptr<OutputSink> second);

}  // namespace zk::cli
