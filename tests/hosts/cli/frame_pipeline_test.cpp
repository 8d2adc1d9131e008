// The render's frames in flight: every frame arrives in order on a few frames
// reused round the stages, and a failure of any stage ends the render with that
// failure and nothing left running.

#include "hosts/cli/frame_pipeline.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

#include "hosts/cli/errors.h"
#include "hosts/cli/ffmpeg_util.h"

namespace zk::cli {
namespace {

// A row is 21 bytes, which a frame's line size may pad, so rows are filled one at a time.
constexpr int kWidth = 7, kHeight = 3;

// Frame n has every byte n (the top-left byte tells the frame apart).
class CountingSource : public FrameSource {
  public:
    CountingSource(int frames, int failAt)
        : info_{kWidth, kHeight, {25, 1}, frames}, failAt_(failAt) {}
    const ClipInfo& info() const override { return info_; }
    const AVFrame* next() override { return nullptr; }
    bool readInto(AVFrame* into) override {
        if (index_ == failAt_) throw Failure("cannot read frame " + std::to_string(index_));
        if (index_ >= info_.frameCount) return false;
        for (int y = 0; y < kHeight; ++y)
            std::fill_n(into->data[0] + y * into->linesize[0], kWidth * 3, uint8_t(index_));
        ++index_;
        filled.insert(into);
        return true;
    }
    std::set<const AVFrame*> filled;  // every frame read into

  private:
    ClipInfo info_;
    int failAt_;
    int index_ = 0;
};

// Adds one to every byte; fails on the frame whose bytes are `failAt`.
class AddOne : public FrameProcessor {
  public:
    explicit AddOne(int failAt) : failAt_(failAt) {}
    void start(int32_t, int32_t) override {}
    void process(ConstFrameView in, FrameView out) override {
        // The source fills frame n with the value n, so failAt 5 fails on the sixth frame.
        if (in.row(0)[0] == failAt_) throw Failure("filter failed");
        for (int y = 0; y < in.height; ++y)
            for (int x = 0; x < kWidth * 3; ++x) out.row(y)[x] = uint8_t(in.row(y)[x] + 1);
    }
    // Only records the call, so that a test can tell a completed render from a failed one.
    void stop() override { stopped = true; }
    bool stopped = false;

  private:
    int failAt_;
};

class RecordingSink : public OutputSink {
  public:
    explicit RecordingSink(int failAt) : failAt_(failAt) {}
    void write(const AVFrame* frame) override {
        if (static_cast<int>(seen.size()) == failAt_) throw Failure("cannot write");
        seen.push_back(frame->data[0][0]);
        written.insert(frame);
    }
    void finish() override {}
    std::vector<PendingFile*> files() override { return {}; }
    std::vector<int> seen;
    std::set<const AVFrame*> written;  // every frame handed over

  private:
    int failAt_;
};

TEST(FramePipeline, EveryFrameArrivesInOrder) {
    CountingSource source(40, -1);
    AddOne filter(-1);
    RecordingSink sink(-1);
    int written = 0;
    runFramePipeline(source, filter, sink, {}, [&] { ++written; });
    ASSERT_EQ(sink.seen.size(), 40u);
    // Source frames 0 to 39, each raised by one, must arrive as 1 to 40; a swapped, lost or
    // repeated frame breaks the match.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(sink.seen[i], i + 1);
    EXPECT_EQ(written, 40);
    EXPECT_TRUE(filter.stopped);
}

// A 4K frame is 25 MB: a render holds two on each side of the filters however
// long it runs, and the two sides never share one (the filters read one while
// they write the other).
TEST(FramePipeline, TwoFramesOnEachSideGoRoundTheWholeRender) {
    CountingSource source(40, -1);
    AddOne filter(-1);
    RecordingSink sink(-1);
    runFramePipeline(source, filter, sink, {}, {});
    ASSERT_EQ(sink.seen.size(), 40u);
    EXPECT_LE(source.filled.size(), 2u);
    EXPECT_LE(sink.written.size(), 2u);
    for (const AVFrame* frame : sink.written) EXPECT_EQ(source.filled.count(frame), 0u);
}

TEST(FramePipeline, AFailingStageEndsTheRenderWithItsFailure) {
    struct Case {
        int sourceFails, filterFails, sinkFails;
        const char* message;
    };
    const Case cases[] = {
        {5, -1, -1, "cannot read frame 5"},
        {-1, 5, -1, "filter failed"},
        {-1, -1, 5, "cannot write"},
        {0, -1, -1, "cannot read frame 0"},
    };
    // Each case makes one stage fail and leaves the other two at -1, so the message caught shows
    // which failure came through.
    for (const Case& c : cases) {
        CountingSource source(40, c.sourceFails);
        AddOne filter(c.filterFails);
        RecordingSink sink(c.sinkFails);
        try {
            runFramePipeline(source, filter, sink, {}, {});
            ADD_FAILURE() << "no failure for " << c.message;
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what(), c.message);
        }
        // The filter's stop belongs to a render that ran to its end, so a failure must leave it
        // uncalled.
        EXPECT_FALSE(filter.stopped) << c.message;
        // With a failure at frame 5, only frames 0 to 4 can have been written, and fewer may have
        // been.
        EXPECT_LE(sink.seen.size(), 5u) << c.message;
    }
}

TEST(FramePipeline, AnInterruptEndsTheRender) {
    CountingSource source(1000, -1);
    AddOne filter(-1);
    RecordingSink sink(-1);
    int asked = 0;
    // The callback answers false three times and true from the fourth call on, so at most three
    // frames may reach the sink.
    EXPECT_THROW(runFramePipeline(source, filter, sink, [&] { return ++asked > 3; }, {}), Failure);
    EXPECT_LE(sink.seen.size(), 3u);
}

}  // namespace
}  // namespace zk::cli
