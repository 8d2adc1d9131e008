#pragma once
// Re-encoding of a carried stream whose codec the output container does not
// take: sound into the container's usual audio codec, text subtitles into its
// text subtitle codec.

#include <functional>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace zk::cli {

class StreamRecoder {
  public:
    using Mux = std::function<void(AVPacket*)>;
    virtual ~StreamRecoder() = default;
    // The codec parameters of the stream it writes.
    virtual void describe(AVStream* output) const = 0;
    // The time base of the packets it hands on.
    virtual AVRational timeBase() const = 0;
    // Decodes `packet` (in the input stream's time base, with the cut's shift
    // taken off) and hands every packet encoded from it to `mux`. Throws Failure.
    virtual void recode(const AVPacket* packet, const Mux& mux) = 0;
    // Encodes what the codecs still hold. Throws Failure.
    virtual void flush(const Mux& mux) = 0;
};

// The codec an output of `format` would re-encode `stream` into, or
// AV_CODEC_ID_NONE with the reason in `why` when there is none.
AVCodecID recodingTarget(const AVOutputFormat* format, const AVCodecParameters* stream,
                         std::string& why);

// A re-encoder of `input` into `codec` for an output of `muxer`. Null, with the
// reason in `why`, when the stream cannot be re-encoded.
std::unique_ptr<StreamRecoder> makeRecoder(const AVStream* input, AVCodecID codec,
                                           const AVFormatContext* muxer, std::string& why);

}  // namespace zk::cli
