/*
 * Hands the newest frame from one publisher to any number of waiting viewers through a single
 * shared pointer under `mutex_`. Viewers share the frame without copying it and tell old from new
 * by its sequence number, so a viewer that passes 0 gets the first one.
 */
#include "hosts/studio/frame_feed.h"

namespace zk::studio {

void FrameFeed::publish(std::shared_ptr<const PreviewFrame> frame) {
    {
        std::lock_guard lock(mutex_);
        latest_ = std::move(frame);
    }
    changed_.notify_all();
}

std::shared_ptr<const PreviewFrame> FrameFeed::waitNewer(uint64_t after,
                                                         std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const bool ready = changed_.wait_for(
        lock, timeout, [&] { return closed_ || (latest_ && latest_->sequence > after); });
    // Closing wins over a newer frame; latest() still returns that frame afterwards.
    if (!ready || closed_) return nullptr;
    return latest_;
}

std::shared_ptr<const PreviewFrame> FrameFeed::latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

void FrameFeed::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

bool FrameFeed::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace zk::studio
