#pragma once
// The preview's render loop on a thread of its own: frames from the source
// (started again at its end, so that the clip loops), through the chain, both
// halves encoded as JPEG and handed to the feed, at the source's frame rate or
// as fast as the chain renders when that is slower. A frame late for its time
// is not made up for: the loop never runs ahead to catch up.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/frame.h"
#include "hosts/cli/frame_source.h"
#include "hosts/studio/frame_feed.h"

namespace zk::studio {

class PreviewLoop {
  public:
    using OpenSource = std::function<std::unique_ptr<cli::FrameSource>()>;
    // Runs one frame through the chain; answers the frame's sequence number.
    using Process = std::function<uint64_t(ConstFrameView in, FrameView out)>;

    PreviewLoop(OpenSource open, Process process, FrameFeed& feed);
    ~PreviewLoop();

    void start();
    // Ends the loop after the frame in hand; the feed stays open.
    void stop();
    // Why the loop ended on its own (a source or chain failure), else empty.
    std::string failure() const;

  private:
    void run();

    OpenSource open_;
    Process process_;
    FrameFeed& feed_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex failureMutex_;
    std::string failure_;
};

}  // namespace zk::studio
