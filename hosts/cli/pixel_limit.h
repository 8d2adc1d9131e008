#pragma once
// The largest frame the command takes, in pixels: inputs, map images and --size
// are refused above it before anything of their size is allocated. A compressed
// picture can name a frame far larger than itself (a 746 KB PNG of 16000 × 16000
// pixels), and every frame is held several times over by a render.

#include <cstdint>
#include <string>

namespace zk::cli {

// 2^25: a little more than 7680 × 4320.
inline constexpr int64_t kDefaultPixelLimit = int64_t{1} << 25;

int64_t pixelLimit();
void setPixelLimit(int64_t pixels);

// Throws Failure (a file's frame) or UsageError (an option) when width × height
// is above the limit; `what` names the file or the option.
void requireWithinPixelLimit(int64_t width, int64_t height, const std::string& what,
                             bool fromOption);

// FFmpeg's decoders check their own pixel limit against the row width they
// allocate, the picture's width rounded up to 64: what to set as their limit
// for a picture of this size (within the limit) so that only the real size
// decides. At most INT_MAX, FFmpeg's type.
int64_t decoderPixelLimit(int64_t width, int64_t height);

}  // namespace zk::cli
