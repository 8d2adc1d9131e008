#pragma once
// Frames of an image or video file, decoded by FFmpeg and converted to BGR24.

#include <memory>
#include <optional>
#include <string>

#include "hosts/cli/frame_source.h"
#include "hosts/cli/stream_copy.h"

namespace zk::cli {

struct ReadOptions {
    ReadOptions(std::optional<int64_t> frames = std::nullopt,
                std::optional<std::pair<int32_t, int32_t>> size = std::nullopt)
        : frames(frames), size(size) {}

    // Frames to deliver: a video stops after this many; a single image is repeated
    // this many times. Unset: every frame of a video, one of an image.
    std::optional<int64_t> frames;
    // Size the frames are scaled to; unset keeps the input's size.
    std::optional<std::pair<int32_t, int32_t>> size;
    // The cut, in microseconds: the first picture is the one at `start` or just
    // after it (from the input's first time on), the last one before `start +
    // duration`. Output times count from the first picture's time.
    std::optional<int64_t> start;
    std::optional<int64_t> duration;
    // Pictures are turned as the stream's display matrix shows them.
    bool autorotate = true;
    // The other streams carried into a video output (see otherStreams()); unset:
    // only the picture is read.
    std::optional<StreamChoices> streams;
};

// Opens `path` (a local file) and decodes its first frame, so that an unreadable
// or undecodable input fails here, before any output exists. Throws Failure.
std::unique_ptr<FrameSource> openMediaFile(const std::string& path, const ReadOptions& options);

}  // namespace zk::cli
