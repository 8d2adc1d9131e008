#include "hosts/cli/frame_pipeline.h"

#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "core/frame.h"
#include "hosts/cli/bounded_queue.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/ffmpeg_util.h"

namespace zk::cli {
namespace {

// BGR24 frames on each side of the filters: one for the stage that fills it and
// one for the stage that reads it, so that reading, filtering and writing
// overlap. A third on each side bought no speed at 1080p or 4K and held two more
// frames (50 MB at 4K).
constexpr size_t kFramesInFlight = 2;

using FrameQueue = BoundedQueue<AVFrame*>;

// The first failure of any stage.
class FirstFailure {
  public:
    void set(std::exception_ptr failure) {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::move(failure);
    }
    void rethrow() {
        std::lock_guard lock(mutex_);
        if (failure_) std::rethrow_exception(failure_);
    }

  private:
    std::mutex mutex_;
    std::exception_ptr failure_;
};

// FFmpeg's frames are top-down; the effects see them bottom-up through views
// with a negative stride, so the picture's bottom line is buffer row 0.
FrameView viewOf(AVFrame* frame) {
    return viewTopDown(frame->data[0], frame->width, frame->height, frame->linesize[0]);
}

}  // namespace

void runFramePipeline(FrameSource& source, FrameProcessor& processor, OutputSink& sink,
                      const std::function<bool()>& interrupted,
                      const std::function<void()>& written) {
    const ClipInfo& info = source.info();
    std::vector<FramePtr> frames;
    FrameQueue freeIn(kFramesInFlight), readyIn(kFramesInFlight);
    FrameQueue freeOut(kFramesInFlight), readyOut(kFramesInFlight);
    for (size_t i = 0; i < kFramesInFlight; ++i) {
        frames.push_back(allocPackedBgrFrame(info.width, info.height));
        freeIn.push(frames.back().get());
        frames.push_back(allocPackedBgrFrame(info.width, info.height));
        freeOut.push(frames.back().get());
    }
    FirstFailure failure;
    auto cancelAll = [&] {
        for (FrameQueue* q : {&freeIn, &readyIn, &freeOut, &readyOut}) q->cancel();
    };

    std::thread reader([&] {
        try {
            while (std::optional<AVFrame*> frame = freeIn.pop()) {
                if (!source.readInto(*frame) || !readyIn.push(*frame)) break;
            }
            readyIn.close();
        } catch (...) {
            failure.set(std::current_exception());
            cancelAll();
        }
    });
    std::thread writer([&] {
        try {
            while (std::optional<AVFrame*> frame = readyOut.pop()) {
                sink.write(*frame);
                if (written) written();
                if (!freeOut.push(*frame)) break;
            }
        } catch (...) {
            failure.set(std::current_exception());
            cancelAll();
        }
    });

    try {
        while (std::optional<AVFrame*> in = readyIn.pop()) {
            if (interrupted && interrupted()) throw Failure("interrupted");
            std::optional<AVFrame*> out = freeOut.pop();
            if (!out) break;  // the writer failed
            processor.process(viewOf(*in), viewOf(*out));
            // The alpha the effects do not see goes round them (alpha_plane.h).
            if (av_buffer_replace(&(*out)->opaque_ref, (*in)->opaque_ref) < 0)
                throw Failure("out of memory");
            (*out)->pts = (*in)->pts;
            (*out)->pkt_duration = (*in)->pkt_duration;
            if (!freeIn.push(*in) || !readyOut.push(*out)) break;
        }
        readyOut.close();
    } catch (...) {
        failure.set(std::current_exception());
        cancelAll();
    }
    reader.join();
    writer.join();
    failure.rethrow();
    processor.stop();
}

}  // namespace zk::cli
