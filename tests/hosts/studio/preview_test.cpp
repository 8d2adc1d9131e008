// The preview's pictures and its render loop, with a source and a chain of
// the test's own.

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "hosts/studio/jpeg_encoder.h"
#include "hosts/studio/preview_loop.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace zk::studio {
namespace {

using namespace std::chrono_literals;

struct Rgb {
    int r, g, b;
};

// Decodes a JPEG to top-down RGB rows.
std::vector<uint8_t> decode(const std::string& jpeg, int& width, int& height) {
    // The header is read first because its width and height determine the size of the buffer for
    // the pixels.
    tjhandle handle = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    EXPECT_EQ(tjDecompressHeader3(handle, bytes, jpeg.size(), &width, &height, &subsampling,
                                  &colourspace),
              0);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    // The 0 after the width is the pitch and means rows without padding, which is the layout at()
    // computes with.
    EXPECT_EQ(tjDecompress2(handle, bytes, jpeg.size(), rgb.data(), width, 0, height, TJPF_RGB, 0),
              0);
    tjDestroy(handle);
    return rgb;
}

Rgb at(const std::vector<uint8_t>& rgb, int width, int x, int y) {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
}

void expectNear(Rgb got, Rgb want) {
    // JPEG is lossy, so a flat colour comes back slightly off; the margin of 8 is far smaller than
    // the difference between red and blue.
    EXPECT_NEAR(got.r, want.r, 8);
    EXPECT_NEAR(got.g, want.g, 8);
    EXPECT_NEAR(got.b, want.b, 8);
}

// A 64 × 48 picture whose top half is red and bottom half blue, held in
// `bytes` either bottom-up (positive stride) or top-down (negative).
ConstFrameView redOverBlue(std::vector<uint8_t>& bytes, bool topDownBuffer) {
    const int w = 64, h = 48;
    const ptrdiff_t stride = stride24(w);
    bytes.assign(static_cast<size_t>(stride) * h, 0);
    for (int memoryRow = 0; memoryRow < h; ++memoryRow) {
        // Bottom-up, memory row 0 is the lowest line, so the red top half lies in rows 24 to 47.
        // Top-down it lies in rows 0 to 23.
        const bool top = topDownBuffer ? memoryRow < h / 2 : memoryRow >= h / 2;
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &bytes[memoryRow * stride + x * 3];  // blue, green, red
            p[0] = top ? 0 : 255;
            p[2] = top ? 255 : 0;
        }
    }
    // Both views point into `bytes`, which therefore has to outlive them and must not be resized
    // meanwhile.
    if (!topDownBuffer) return {bytes.data(), w, h, stride, 3};
    return viewTopDown(bytes.data(), w, h, stride);
}

TEST(JpegEncoderTest, PicturesKeepTheirTopAtTheTopForEitherRowOrder) {
    JpegEncoder encoder;
    for (bool topDown : {false, true}) {
        std::vector<uint8_t> bytes;
        const std::string jpeg = encoder.encode(redOverBlue(bytes, topDown));
        int w = 0, h = 0;
        const std::vector<uint8_t> rgb = decode(jpeg, w, h);
        ASSERT_EQ(w, 64);
        ASSERT_EQ(h, 48);
        expectNear(at(rgb, w, 10, 4), {255, 0, 0});
        expectNear(at(rgb, w, 10, 44), {0, 0, 255});
    }
}

// A source of `count` frames of one grey level each (the frame's number), 32 × 24.
class CountingSource : public cli::FrameSource {
  public:
    explicit CountingSource(int count) : count_(count) {
        info_.width = 32;
        info_.height = 24;
        info_.frameRate = {1000, 1};  // fast: the test waits for frames, not for time
        frame_ = av_frame_alloc();
        frame_->format = AV_PIX_FMT_BGR24;
        frame_->width = 32;
        frame_->height = 24;
        // Format and size must be set before this call, which derives the allocation from them.
        // Rows may be longer than their 96 bytes of pixels, which is why next() fills them one by
        // one.
        av_frame_get_buffer(frame_, 32);
    }
    ~CountingSource() override { av_frame_free(&frame_); }
    const cli::ClipInfo& info() const override { return info_; }
    const AVFrame* next() override {
        // Null marks the end of the clip. A source is never rewound, so looping means opening a
        // new one, and its levels start at 1 again.
        if (given_ == count_) return nullptr;
        ++given_;
        for (int y = 0; y < 24; ++y)
            std::memset(frame_->data[0] + y * frame_->linesize[0], given_, 96);
        // The same frame is handed out and overwritten each time; the caller must be done with it
        // before the next call and must not free it.
        return frame_;
    }

  private:
    int count_;
    int given_ = 0;
    cli::ClipInfo info_;
    AVFrame* frame_;
};

// Shared by the loop's callbacks and the test: the counters are atomic and the vector is guarded
// by the mutex. The callbacks hold references, so each test declares this before its loop, which
// is then destroyed first.
struct LoopRun {
    std::atomic<int> opened{0};
    std::atomic<uint64_t> processed{0};
    std::vector<int> levelsSeen;  // the grey level of each frame the chain got
    std::mutex mutex;
};

// Builds a loop from two callbacks, one that opens a source and one that stands for the chain.
// With `failAt` 0 the chain never fails; with 3 its third call throws.
std::unique_ptr<PreviewLoop> makeLoop(LoopRun& run, FrameFeed& feed, int framesPerSource,
                                      int failAt = 0) {
    return std::make_unique<PreviewLoop>(
        [&run, framesPerSource] {
            ++run.opened;
            return std::make_unique<CountingSource>(framesPerSource);
        },
        [&run, failAt](ConstFrameView in, FrameView out) -> uint64_t {
            const uint64_t n = ++run.processed;
            // Thrown after the call was counted but before a level is recorded or output is
            // written.
            if (failAt && n == static_cast<uint64_t>(failAt))
                throw std::runtime_error("the chain failed");
            {
                std::lock_guard lock(run.mutex);
                run.levelsSeen.push_back(*in.pixel(0, 0));
            }
            copyFrame(in, out);
            // Inverts the first byte of each row, so the output is not a plain copy of the input.
            for (int y = 0; y < out.height; ++y) out.row(y)[0] = 255 - out.row(y)[0];
            return n;
        },
        feed);
}

TEST(PreviewLoopTest, LoopsTheSourceAndPublishesNumberedFrames) {
    FrameFeed feed;
    LoopRun run;
    auto loop = makeLoop(run, feed, 3);
    loop->start();
    uint64_t last = 0;
    for (int i = 0; i < 8; ++i) {
        auto frame = feed.waitNewer(last, 5s);
        ASSERT_TRUE(frame);
        // Greater, not exactly one more: a slow reader may miss frames in between.
        EXPECT_GT(frame->sequence, last);
        last = frame->sequence;
        EXPECT_FALSE(frame->inputJpeg.empty());
        EXPECT_FALSE(frame->outputJpeg.empty());
        EXPECT_EQ(frame->width, 32);
    }
    loop->stop();
    EXPECT_EQ(loop->failure(), "");
    // Eight different frames at three per source need at least three openings: frames 1 to 3, 4 to
    // 6, and 7 onwards.
    EXPECT_GE(run.opened.load(), 3);
    std::lock_guard lock(run.mutex);
    // The levels must run 1, 2, 3, 1 and so on, without a frame lost or repeated where one source
    // ends and the next begins.
    for (size_t i = 0; i < run.levelsSeen.size(); ++i) EXPECT_EQ(run.levelsSeen[i], int(i % 3) + 1);
}

TEST(PreviewLoopTest, AStillPictureIsKeptRatherThanOpenedAgain) {
    FrameFeed feed;
    LoopRun run;
    auto loop = makeLoop(run, feed, 1);
    loop->start();
    uint64_t last = 0;
    for (int i = 0; i < 5; ++i) {
        auto frame = feed.waitNewer(last, 5s);
        ASSERT_TRUE(frame);
        last = frame->sequence;
    }
    loop->stop();
    // This is the check that decides: a reopened source would also deliver level 1, so the levels
    // below could not tell the difference.
    EXPECT_EQ(run.opened.load(), 1);
    std::lock_guard lock(run.mutex);
    for (int level : run.levelsSeen) EXPECT_EQ(level, 1);
}

TEST(PreviewLoopTest, AChainFailureEndsTheLoopWithItsReason) {
    FrameFeed feed;
    LoopRun run;
    auto loop = makeLoop(run, feed, 5, 3);
    loop->start();
    // Polls for at most about two seconds, and ends as soon as a reason appears.
    for (int i = 0; i < 200 && loop->failure().empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(loop->failure(), "the chain failed");
    loop->stop();
    // The failed third call was the last one: the loop does not try the chain again.
    EXPECT_EQ(run.processed.load(), 3u);
    ASSERT_TRUE(feed.latest());
    // Frame 2 was the last to succeed and stays available after the failure.
    EXPECT_EQ(feed.latest()->sequence, 2u);
}

TEST(FrameFeedTest, WaitersSeeOnlyNewerFramesAndWakeWhenClosed) {
    FrameFeed feed;
    // Nothing has been published yet, so the wait runs out and gives null.
    EXPECT_FALSE(feed.waitNewer(0, 1ms));
    auto frame = std::make_shared<PreviewFrame>();
    frame->sequence = 4;
    feed.publish(frame);
    // The feed hands out the published object itself, not a copy.
    EXPECT_EQ(feed.waitNewer(3, 1ms), frame);
    // An equal number is not newer, so a reader is not given the same frame twice.
    EXPECT_FALSE(feed.waitNewer(4, 1ms));
    std::thread closer([&] {
        std::this_thread::sleep_for(20ms);
        feed.close();
    });
    EXPECT_FALSE(feed.waitNewer(4, 10s));  // returns at the close, not after 10 s
    closer.join();
    EXPECT_TRUE(feed.closed());
}

}  // namespace
}  // namespace zk::studio
