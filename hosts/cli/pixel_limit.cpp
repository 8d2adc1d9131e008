/*
 * Holds the pixel limit in one atomic shared by the whole process, and derives from it both the
 * refusal of oversized frames and the limit given to FFmpeg's decoders.
 */
#include "hosts/cli/pixel_limit.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include "hosts/cli/errors.h"

namespace zk::cli {
namespace {

std::atomic<int64_t> gPixelLimit{kDefaultPixelLimit};

// The widest row alignment of FFmpeg's frame buffers.
constexpr int64_t kDecoderRowAlignment = 64;

}  // namespace

int64_t pixelLimit() {
    return gPixelLimit.load();
}

void setPixelLimit(int64_t pixels) {
    gPixelLimit.store(pixels);
}

void requireWithinPixelLimit(int64_t width, int64_t height, const std::string& what,
                             bool fromOption) {
    // Dividing avoids the overflow that width * height could cause, and rounding down leaves the
    // answer exact. Sizes of zero or less pass.
    if (width <= 0 || height <= 0 || width <= pixelLimit() / height) return;
    const std::string message = what + ": " + std::to_string(width) + "x" + std::to_string(height) +
                                " is more than " + std::to_string(pixelLimit()) +
                                " pixels (raise the limit with --max-pixels)";
    if (fromOption) throw UsageError(message);
    throw Failure(message);
}

int64_t decoderPixelLimit(int64_t width, int64_t height) {
    int64_t allowed = pixelLimit();
    if (width > 0 && height > 0 && width <= pixelLimit() / height) {
        const int64_t paddedWidth =
            (width + kDecoderRowAlignment - 1) / kDecoderRowAlignment * kDecoderRowAlignment;
        // At the default limit, 5000 x 6710 fits, but its padded width of 5056 makes 33925760
        // pixels, so the larger figure is returned.
        if (paddedWidth <= INT_MAX / height) allowed = std::max(allowed, paddedWidth * height);
    }
    return std::min<int64_t>(allowed, INT_MAX);
}

}  // namespace zk::cli
