#pragma once
// The preview's render loop: frames from the source (started again at its
// end, so that the clip loops), through the chain, both halves encoded as JPEG
// and handed to the feed, at the source's frame rate or as fast as the chain
// renders when that is slower. A frame late for its time is not made up for:
// the loop never runs ahead to catch up.
//
// Two threads share the work: the reader decodes (or draws) the next frame and
// encodes it as the input picture while the renderer runs the current one
// through the chain and encodes the output. The reader waits while a frame is
// ready and not yet taken, so at most one frame is ever waiting.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
    struct SourceFrame;
    void read();
    void render();
    void fail(const std::exception& e);

    OpenSource open_;
    Process process_;
    FrameFeed& feed_;
    std::atomic<bool> stopping_{false};
    std::thread reader_, renderer_;

    // The hand-over from the reader to the renderer: one frame at most.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<const SourceFrame> ready_;
    std::vector<std::shared_ptr<SourceFrame>> spare_;  // buffers the renderer is done with
    std::string failure_;
};

}  // namespace zk::studio
