/*
 * Turns source frames into preview frames on two threads. read() decodes, stores the pixels
 * bottom-up and encodes the input picture; render() runs that frame through the chain, encodes the
 * result and publishes both pictures. They meet at `ready_`, a slot guarded by `mutex_`, and
 * `changed_` signals both its filling and its emptying. Used buffers travel back through `spare_`.
 * An exception in either thread goes to fail(), which tells both to end; joining them is left to
 * stop().
 */
#include "hosts/studio/preview_loop.h"

#include <chrono>
#include <vector>

#include "hosts/studio/jpeg_encoder.h"

namespace zk::studio {

// One input frame as the reader prepared it: packed bottom-up pixels (so that
// the chain takes them as they stand) and their picture.
struct PreviewLoop::SourceFrame {
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    double period = 0.04;  // seconds per frame of the source
    std::string jpeg;

    ConstFrameView view() const { return {pixels.data(), width, height, stride24(width), 3}; }
};

PreviewLoop::PreviewLoop(OpenSource open, Process process, FrameFeed& feed)
    : open_(std::move(open)), process_(std::move(process)), feed_(feed) {}

// Both threads use this object's members, and destroying a std::thread that is still joinable
// would end the program, so they are joined first, also after a failure.
PreviewLoop::~PreviewLoop() {
    stop();
}

void PreviewLoop::start() {
    stopping_.store(false);
    reader_ = std::thread([this] { read(); });
    renderer_ = std::thread([this] { render(); });
}

void PreviewLoop::stop() {
    stopping_.store(true);
    changed_.notify_all();
    if (reader_.joinable()) reader_.join();
    if (renderer_.joinable()) renderer_.join();
}

std::string PreviewLoop::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

void PreviewLoop::fail(const std::exception& e) {
    {
        std::lock_guard lock(mutex_);
        // The first failure is kept; a later one from the other thread does not replace it.
        if (failure_.empty()) failure_ = e.what();
    }
    stopping_.store(true);
    changed_.notify_all();
}

void PreviewLoop::read() {
    try {
        JpegEncoder encoder;
        std::unique_ptr<cli::FrameSource> source = open_();
        const cli::ClipInfo info = source->info();
        // The period is the frame rate turned over: 30000/1001 gives 1001/30000, about 0.0334
        // seconds. Without two positive parts it falls back to 25 frames a second.
        const double period = info.frameRate.num > 0 && info.frameRate.den > 0
                                  ? static_cast<double>(info.frameRate.den) / info.frameRate.num
                                  : 0.04;
        // A source of one picture (a still image) is kept and handed over again
        // instead of being opened again for every frame.
        std::shared_ptr<const SourceFrame> still, first;
        int64_t framesOfSource = 0;
        while (!stopping_.load()) {
            std::shared_ptr<const SourceFrame> next = still;
            if (!next) {
                const AVFrame* frame = source->next();
                if (!frame) {
                    if (framesOfSource == 0) throw std::runtime_error("the input has no frames");
                    // A null frame marks the end of the source. After two or more frames it is
                    // opened again and the count restarts; after exactly one, that frame becomes
                    // `still` and the source is closed.
                    if (framesOfSource > 1) {
                        source = open_();
                        framesOfSource = 0;
                    } else {
                        still = std::move(first);
                        source.reset();
                    }
                    continue;
                }
                ++framesOfSource;
                std::shared_ptr<SourceFrame> filled;
                {
                    std::lock_guard lock(mutex_);
                    if (!spare_.empty()) {
                        filled = std::move(spare_.back());
                        spare_.pop_back();
                    }
                }
                if (!filled) filled = std::make_shared<SourceFrame>();
                filled->width = info.width;
                filled->height = info.height;
                filled->period = period;
                filled->pixels.resize(static_cast<size_t>(stride24(info.width)) * info.height);
                const ConstFrameView decoded =
                    viewTopDown(frame->data[0], info.width, info.height, frame->linesize[0]);
                // The decoded picture has its top line first and a line size of its own; the copy
                // brings it to the bottom-up layout and stride that view() describes.
                copyFrame(decoded, FrameView{filled->pixels.data(), info.width, info.height,
                                             stride24(info.width), 3});
                filled->jpeg = encoder.encode(filled->view());
                next = filled;
                // The first frame is kept until the source shows whether it is the only one.
                if (framesOfSource == 1)
                    first = next;
                else
                    first.reset();
            }
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_.load() || !ready_; });
            if (stopping_.load()) break;
            ready_ = std::move(next);
            changed_.notify_all();
        }
    } catch (const std::exception& e) {
        fail(e);
    }
}

void PreviewLoop::render() {
    using Clock = std::chrono::steady_clock;
    try {
        JpegEncoder encoder;
        std::vector<uint8_t> outputBytes;
        Clock::time_point due = Clock::now();
        while (!stopping_.load()) {
            std::shared_ptr<const SourceFrame> in;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopping_.load() || ready_; });
                if (stopping_.load()) break;
                in = std::move(ready_);
                // The move left `ready_` null, which is what the reader waits for, so it can
                // prepare the next frame while this one is in the chain.
                changed_.notify_all();
            }
            const int64_t stride = stride24(in->width);
            outputBytes.resize(static_cast<size_t>(stride) * in->height);
            const FrameView out{outputBytes.data(), in->width, in->height, stride, 3};
            auto shown = std::make_shared<PreviewFrame>();
            shown->sequence = process_(in->view(), out);
            shown->width = in->width;
            shown->height = in->height;
            shown->inputJpeg = in->jpeg;
            shown->outputJpeg = encoder.encode(out);
            feed_.publish(std::move(shown));
            const auto period = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(in->period));
            // A buffer nobody else holds (the reader keeps a still's) is used again.
            if (in.use_count() == 1) {
                std::lock_guard lock(mutex_);
                // Casting const away is allowed because the reader made the object as a plain
                // SourceFrame, and this was the last reference to it.
                spare_.push_back(std::const_pointer_cast<SourceFrame>(std::move(in)));
            }

            due += period;
            const Clock::time_point now = Clock::now();
            // With a period of 40 ms, a frame done after 30 ms waits 10 ms. One done after 70 ms
            // moves `due` from 40 to 70, so the next is due at 110, not at 80.
            if (due < now) {
                due = now;  // behind: go on at once, without running ahead later
            } else {
                // Sleeping in slices of at most 20 ms lets a stop be noticed early even when the
                // period is long.
                while (!stopping_.load() && Clock::now() < due)
                    std::this_thread::sleep_for(std::min<Clock::duration>(
                        due - Clock::now(), std::chrono::milliseconds(20)));
            }
        }
    } catch (const std::exception& e) {
        fail(e);
    }
}

}  // namespace zk::studio
