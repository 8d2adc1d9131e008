#pragma once
// The built-in test clip: moving colour bars, gradients and sharp edges, made
// for seeing what an effect does without any input file.

#include <memory>

#include "hosts/cli/frame_source.h"

namespace zk::cli {

inline constexpr int32_t kTestClipWidth = 640;
inline constexpr int32_t kTestClipHeight = 480;
inline constexpr int kTestClipRate = 25;
inline constexpr int64_t kTestClipFrames = 75;

std::unique_ptr<FrameSource> makeTestClip(int32_t width, int32_t height, int64_t frames);

}  // namespace zk::cli
