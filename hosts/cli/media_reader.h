#pragma once
// Frames of an image or video file, decoded by FFmpeg and converted to BGR24.

#include <memory>
#include <optional>
#include <string>

#include "hosts/cli/frame_source.h"

namespace zk::cli {

struct ReadOptions {
    // Frames to deliver: a video stops after this many; a single image is repeated
    // this many times. Unset: every frame of a video, one of an image.
    std::optional<int64_t> frames;
    // Size the frames are scaled to; unset keeps the input's size.
    std::optional<std::pair<int32_t, int32_t>> size;
};

// Opens `path` (a local file) and decodes its first frame, so that an unreadable
// or undecodable input fails here, before any output exists. Throws Failure.
std::unique_ptr<FrameSource> openMediaFile(const std::string& path, const ReadOptions& options);

}  // namespace zk::cli
