#pragma once
// The render options about the media rather than the effects: the cut, the
// streams carried, the turn, and the video encoder, in ffmpeg's words.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/cli/render.h"

namespace zk::cli {

// A time as ffmpeg takes it (av_parse_time as a duration): seconds such as
// "12.5", or "[-][HH:]MM:SS[.m...]". Microseconds; negative times are refused.
// Throws UsageError naming `option`.
int64_t parseTime(const char* option, const std::string& text);

class MediaOptions {
  public:
    // Adds the options to the render command.
    explicit MediaOptions(CLI::App& render);
    // Puts what was given into `job`. Throws UsageError.
    void apply(RenderJob& job) const;

  private:
    std::string start_, duration_;
    bool noAudio_ = false, noSubtitles_ = false, noData_ = false, noAutorotate_ = false;
    EncoderOptions encoder_;
    std::vector<std::string> encoderOptions_;
    CLI::Option* startOption_ = nullptr;
    CLI::Option* durationOption_ = nullptr;
};

// The text of --version: the command's version and the FFmpeg libraries it runs with.
std::string versionText();

}  // namespace zk::cli
