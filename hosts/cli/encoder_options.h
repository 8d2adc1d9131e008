#pragma once
// The video encoder's settings in ffmpeg's words: an encoder by name, CRF,
// preset, bit rate, pixel format, any AVOption, and its thread count.

#include <optional>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace zk::cli {

struct EncoderOptions {
    std::optional<std::string> codec;    // an FFmpeg encoder name; unset: the default choice
    std::optional<std::string> crf;      // the encoder's "crf" option
    std::optional<std::string> preset;   // the encoder's "preset" option
    std::optional<std::string> bitrate;  // "b", as ffmpeg's -b:v takes it (2M, 800k, ...)
    std::optional<std::string> pixFmt;   // a pixel format name
    std::vector<std::pair<std::string, std::string>> options;  // further AVOptions, in order
    int threads = 0;                                           // 0: the encoder's own choice

    // True when the rate control was asked for (then the default CRF is not set).
    bool setsRate() const;
};

// "KEY=VALUE" of --encoder-option. Throws UsageError.
std::pair<std::string, std::string> parseEncoderOption(const std::string& text);

// The video encoder named `name`. Throws UsageError naming what is wrong.
const AVCodec* requireVideoEncoder(const std::string& name);

// The pixel format named `name`. Throws UsageError.
AVPixelFormat requirePixelFormat(const std::string& name);

// Opens `encoder` (set up but for these options) with `options`; `defaultCrf`
// is the CRF set where the user asked for no rate. Every option must be one the
// encoder knows. Throws Failure naming the encoder and the option.
void openEncoder(AVCodecContext* encoder, const EncoderOptions& options, const char* defaultCrf);

}  // namespace zk::cli
