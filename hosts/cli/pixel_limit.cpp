/*
 * Keeps one process-wide pixel limit, atomic so threads can read it while it is set, and checks
 * frame sizes against it.
 */
#include "hosts/cli/pixel_limit.h"

#include <atomic>

#include "hosts/cli/errors.h"

namespace zk::cli {
namespace {

std::atomic<int64_t> gPixelLimit{kDefaultPixelLimit};

}  // namespace

int64_t pixelLimit() {
    return gPixelLimit.load();
}

void setPixelLimit(int64_t pixels) {
    gPixelLimit.store(pixels);
}

void requireWithinPixelLimit(int64_t width, int64_t height, const std::string& what,
                             bool fromOption) {
    // Dividing avoids overflow in width × height: at height 4320 the default limit allows widths
    // to 7767. Sizes of zero or less pass unjudged.
    if (width <= 0 || height <= 0 || width <= pixelLimit() / height) return;
    const std::string message = what + ": " + std::to_string(width) + "x" + std::to_string(height) +
                                " is more than " + std::to_string(pixelLimit()) +
                                " pixels (raise the limit with --max-pixels)";
    if (fromOption) throw UsageError(message);
    throw Failure(message);
}

}  // namespace zk::cli
