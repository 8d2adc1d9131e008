#include "hosts/studio/preview_loop.h"

#include <chrono>
#include <vector>

#include "hosts/studio/jpeg_encoder.h"

namespace zk::studio {

PreviewLoop::PreviewLoop(OpenSource open, Process process, FrameFeed& feed)
    : open_(std::move(open)), process_(std::move(process)), feed_(feed) {}

PreviewLoop::~PreviewLoop() {
    stop();
}

void PreviewLoop::start() {
    stopping_.store(false);
    thread_ = std::thread([this] { run(); });
}

void PreviewLoop::stop() {
    stopping_.store(true);
    if (thread_.joinable()) thread_.join();
}

std::string PreviewLoop::failure() const {
    std::lock_guard lock(failureMutex_);
    return failure_;
}

void PreviewLoop::run() {
    using Clock = std::chrono::steady_clock;
    try {
        JpegEncoder encoder;
        std::unique_ptr<cli::FrameSource> source = open_();
        const cli::ClipInfo info = source->info();
        const auto period =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                info.frameRate.num > 0 && info.frameRate.den > 0
                    ? static_cast<double>(info.frameRate.den) / info.frameRate.num
                    : 0.04));
        // Each frame is copied into a packed bottom-up input frame, so that a
        // source of one picture (a still image) is kept instead of being opened
        // again for every frame; the chain writes into a frame of the same layout.
        const int64_t stride = stride24(info.width);
        std::vector<uint8_t> inputBytes(static_cast<size_t>(stride) * info.height);
        std::vector<uint8_t> outputBytes(inputBytes.size());
        const FrameView in{inputBytes.data(), info.width, info.height, stride, 3};
        const FrameView out{outputBytes.data(), info.width, info.height, stride, 3};
        bool still = false;
        int64_t framesOfSource = 0;
        Clock::time_point due = Clock::now();
        while (!stopping_.load()) {
            if (!still) {
                const AVFrame* frame = source->next();
                if (!frame) {
                    if (framesOfSource == 0) throw std::runtime_error("the input has no frames");
                    still = framesOfSource == 1;
                    if (!still) {
                        source = open_();
                        framesOfSource = 0;
                    }
                    continue;
                }
                ++framesOfSource;
                copyFrame(viewTopDown(frame->data[0], info.width, info.height, frame->linesize[0]),
                          in);
            }
            auto shown = std::make_shared<PreviewFrame>();
            shown->sequence = process_(in, out);
            shown->width = info.width;
            shown->height = info.height;
            shown->inputJpeg = encoder.encode(in);
            shown->outputJpeg = encoder.encode(out);
            feed_.publish(std::move(shown));

            due += period;
            const Clock::time_point now = Clock::now();
            if (due < now) {
                due = now;  // behind: go on at once, without running ahead later
            } else {
                while (!stopping_.load() && Clock::now() < due)
                    std::this_thread::sleep_for(std::min<Clock::duration>(
                        due - Clock::now(), std::chrono::milliseconds(20)));
            }
        }
    } catch (const std::exception& e) {
        std::lock_guard lock(failureMutex_);
        failure_ = e.what();
    }
}

}  // namespace zk::studio
