#pragma once
// The newest preview frame and nothing older: the render loop replaces it,
// every viewer waits for one newer than the last it sent. A viewer slower than
// the render loop skips frames; nothing queues up behind it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace zk::studio {

struct PreviewFrame {
    uint64_t sequence = 0;  // 1 for the first frame processed, then counting up
    int width = 0;
    int height = 0;
    std::string inputJpeg;   // the frame as it entered the chain
    std::string outputJpeg;  // the frame the chain made of it
};

class FrameFeed {
  public:
    void publish(std::shared_ptr<const PreviewFrame> frame);
    // The newest frame when it is newer than `after`, else waits for one up to
    // `timeout`. Null on timeout or once the feed is closed.
    std::shared_ptr<const PreviewFrame> waitNewer(uint64_t after,
                                                  std::chrono::milliseconds timeout);
    std::shared_ptr<const PreviewFrame> latest() const;
    // Wakes every waiter; waits return null from now on.
    void close();
    bool closed() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<const PreviewFrame> latest_;
    bool closed_ = false;
};

}  // namespace zk::studio
