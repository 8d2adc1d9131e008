/*
 * Counts frames and redraws the status line at most about five times a second, then finish() draws
 * the closing figures.
 */
#include "hosts/cli/progress.h"

#include <cstdio>

namespace zk::cli {

Progress::Progress(bool enabled, int64_t totalFrames) : enabled_(enabled), total_(totalFrames) {}

void Progress::frameDone() {
    ++done_;
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // The one-second wait also keeps the division in draw() away from zero.
    if (elapsed < 1.0 || (drawn_ && now - lastDraw_ < std::chrono::milliseconds(200))) return;
    lastDraw_ = now;
    draw(elapsed);
}

void Progress::draw(double elapsed) {
    drawn_ = true;
    const double fps = static_cast<double>(done_) / elapsed;
    // The trailing blank covers the character left over when the rate shrinks from 100.0 to 99.9.
    if (total_ > 0)
        std::fprintf(stderr, "\r%lld/%lld frames, %.1f fps ", static_cast<long long>(done_),
                     static_cast<long long>(total_), fps);
    else
        std::fprintf(stderr, "\r%lld frames, %.1f fps ", static_cast<long long>(done_), fps);
    std::fflush(stderr);
}

void Progress::finish() {
    if (!drawn_) return;
    draw(std::chrono::duration<double>(Clock::now() - start_).count());
    std::fputc('\n', stderr);
    // Makes a second finish() do nothing.
    drawn_ = false;
}

}  // namespace zk::cli
