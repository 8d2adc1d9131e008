#include "core/frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "core/frame_slices.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

TEST(FrameStride, RoundsRowsUpToWholeWords) {
    struct Case {
        int64_t width;
        int64_t s24;
        int64_t s8;
    };
    // Widths 1 to 4 need 3, 6, 9 and 12 bytes at 24 bits, which covers each remainder modulo 4.
    // Width 321 needs 963 bytes and is rounded up to 964.
    for (const Case c : {Case{1, 4, 4}, Case{2, 8, 4}, Case{3, 12, 4}, Case{4, 12, 4},
                         Case{5, 16, 8}, Case{320, 960, 320}, Case{321, 964, 324}}) {
        EXPECT_EQ(stride24(c.width), c.s24) << c.width;
        EXPECT_EQ(stride8(c.width), c.s8) << c.width;
    }
}

TEST(FrameLayout, RefusesSizesTheProcessCannotHold) {
    EXPECT_FALSE(makeFrameLayout(0, 10, 24).layout);
    EXPECT_FALSE(makeFrameLayout(10, -1, 24).layout);
    // The byte count would be about 1.4e19, beyond a signed 64-bit integer, so a limit check on a
    // wrapped product could pass by mistake.
    const auto huge = makeFrameLayout(std::numeric_limits<int32_t>::max(),
                                      std::numeric_limits<int32_t>::max(), 24);
    ASSERT_FALSE(huge.layout);
    EXPECT_NE(huge.error.find("larger than"), std::string::npos);
    const auto ok = makeFrameLayout(321, 241, 24);
    ASSERT_TRUE(ok.layout);
    EXPECT_EQ(ok.layout->stride, 964u);
    EXPECT_EQ(ok.layout->bytes, 964u * 241u);
}

TEST(FrameView, TopDownBufferIsSeenBottomUpWithoutCopy) {
    // Three rows in memory, top line first.
    uint8_t memory[3][8] = {{1}, {2}, {3}};
    // The negative stride lets row 0 start at the last line in memory and step backwards from
    // there.
    const ConstFrameView view = viewTopDown(&memory[0][0], 2, 3, 8);
    EXPECT_EQ(view.row(0)[0], 3);  // buffer row 0 is the picture's bottom line
    EXPECT_EQ(view.row(2)[0], 1);
    EXPECT_EQ(view.stride, -8);
}

TEST(CopyFrame, CopiesEveryByteIncludingFill) {
    // Five pixels take 5 bytes in a stride of 8, or 15 in a stride of 16, so both depths have fill
    // bytes to copy.
    for (const int bits : {8, 24}) {
        test::TestFrame in(5, 3, bits), out(5, 3, bits);
        in.fillRandom(7);
        out.fill(0);
        copyFrame(in.view(), out.view());
        EXPECT_EQ(test::firstDifference(in, out), -1) << bits;
        EXPECT_TRUE(out.guardsIntact());
    }
}

TEST(CopyFrame, CopiesBetweenViewsOfOppositeRowOrder) {
    test::TestFrame in(3, 4);
    in.fillRandom(3);
    std::vector<uint8_t> topDown(12 * 4);
    const FrameView flipped = viewTopDown(topDown.data(), 3, 4, 12);
    copyFrame(in.view(), flipped);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(0, std::memcmp(in.view().row(y), topDown.data() + (3 - y) * 12, 12));
}

// A host buffer whose rows are packed tighter than a bitmap's (5 pixels of 3
// bytes: 15 a row, not 16): the copies in and out take the pixels alone and
// touch nothing past the buffer or the next row.
TEST(CopyFrame, TightlyPackedHostRowsGetTheirPixelsOnly) {
    test::TestFrame frame(5, 3);
    frame.fillRandom(9);
    std::vector<uint8_t> host(15 * 3 + 8, 0xA5);  // 8 guard bytes after the rows
    const FrameView tight = viewTopDown(host.data(), 5, 3, 15);
    copyFrame(frame.view(), tight);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(0, std::memcmp(frame.view().row(y), tight.row(y), 15)) << y;
    for (size_t i = 45; i < host.size(); ++i) EXPECT_EQ(host[i], 0xA5) << i;
    test::TestFrame back(5, 3);
    back.fill(0);
    copyFrame(tight, back.view());
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(0, std::memcmp(frame.view().row(y), back.view().row(y), 15)) << y;
    EXPECT_TRUE(back.guardsIntact());
    copyFillBytes(tight, back.view());  // no fill bytes to take from tight rows
    EXPECT_TRUE(back.guardsIntact());
}

// Counts the runs it passes on to a pool.
class CountingExecutor final : public SliceExecutor {
  public:
    int threadCount() const override { return pool_->threadCount(); }
    void run(int32_t count, SliceBody body) override {
        ++runs;
        pool_->run(count, body);
    }
    int runs = 0;

  private:
    std::unique_ptr<SliceExecutor> pool_ = makeThreadPoolExecutor(3);
};

// The sliced copy gives copyFrame's bytes in every pairing of row orders; a
// frame under the size where slicing pays stays on the calling thread.
TEST(CopyFrame, SlicedCopyIsTheCopyAndSmallFramesStayOnOneThread) {
    struct Case {
        int32_t width, height;
        bool sliced;
    };
    for (const Case c : {Case{5, 3, false}, Case{701, 500, true}}) {
        // Ties the sizes to the threshold: 5x3 is 16 * 3 = 48 bytes, and 701x500 is 2104 * 500 =
        // 1052000. If the constant moves past either size, this stops the test instead of letting
        // it check the wrong path.
        ASSERT_EQ(stride24(c.width) * c.height >= int64_t{kSlicedCopyMinBytes}, c.sliced);
        test::TestFrame in(c.width, c.height);
        in.fillRandom(5);
        for (const RowOrder from : {RowOrder::BottomUp, RowOrder::TopDown})
            for (const RowOrder to : {RowOrder::BottomUp, RowOrder::TopDown}) {
                std::vector<uint8_t> source(in.bytes()), expected(in.bytes()), got(in.bytes());
                copyFrame(in.view(), viewPacked(source.data(), in.layout(), from));
                copyFrame(viewPacked(std::as_const(source).data(), in.layout(), from),
                          viewPacked(expected.data(), in.layout(), to));
                // A new counter for each pairing starts at zero, so the expected count is exactly
                // one run for a sliced copy and none for a small one.
                CountingExecutor slices;
                copyFrameSliced(viewPacked(std::as_const(source).data(), in.layout(), from),
                                viewPacked(got.data(), in.layout(), to), slices);
                EXPECT_EQ(got, expected) << c.width << "x" << c.height;
                EXPECT_EQ(slices.runs, c.sliced ? 1 : 0) << c.width << "x" << c.height;
            }
    }
}

}  // namespace
}  // namespace zk
