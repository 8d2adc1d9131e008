// The per-frame path of an effect filter over media samples: the output sample
// and its properties, pass-through of non-media samples, the abort on a failing
// transform, the downstream answer, and the 8-bit copy.
#include <gtest/gtest.h>

#include <algorithm>

#include "effects/maze/maze_settings.h"
#include "tests/filters/transform/filter_rig.h"
#include "tests/filters/transform/hook_effect.h"

namespace zk::test {
namespace {

// 33 pixels take 99 bytes in RGB24, padded to a stride of 100, so a frame is 700 bytes; at 8 bits
// a row is 33 bytes padded to 36, so a frame is 252.
constexpr LONG kW = 33, kH = 7;  // rows with fill bytes

class FramePath : public ::testing::Test {
  protected:
    // Pausing is enough for the filter to take samples, while the source's own thread stays idle,
    // so the only frames seen are those a test pushes.
    void SetUp() override {
        ASSERT_EQ(rig.connect(), S_OK);
        ASSERT_EQ(rig.graph->Pause(), S_OK);
        input = rig.input();
    }
    size_t frameBytes() const { return static_cast<size_t>(stride24(kW) * kH); }
    // Reading the events does not use them up: a later call still counts an earlier abort, which
    // lets a test show that no second one was added.
    std::vector<GraphEvent> aborts() const {
        std::vector<GraphEvent> found;
        for (const GraphEvent& e : rig.graph->Events())
            if (e.code == EC_ERRORABORT) found.push_back(e);
        return found;
    }

    FilterRig rig{mazeEntry(), rgb24Type(kW, kH)};
    // Declared after the rig, so this reference is dropped before the rig is torn down.
    ComPtr<IMemInputPin> input;
};

TEST_F(FramePath, DisabledFilterCopiesWithPropertiesAndLength) {
    // With the maze switched off the output must equal the input, so any changed byte comes from
    // the frame path and not from the effect.
    rig.filter().effect().put(kMazeEnabled, 0);
    ComPtr<CountingSample> in = rig.makeSample(0x37);
    REFERENCE_TIME start = 100, stop = 500;
    LONGLONG mediaStart = 3, mediaEnd = 4;
    in->SetTime(&start, &stop);
    in->SetSyncPoint(1);
    in->SetDiscontinuity(1);
    in->SetPreroll(1);
    in->SetMediaTime(&mediaStart, &mediaEnd);
    ASSERT_EQ(input->Receive(in.get()), S_OK);

    // Receive delivers to the sink before it returns, so the record can be read at once without
    // waiting.
    const auto got = rig.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes.size(), frameBytes());
    EXPECT_TRUE(
        std::all_of(got[0].bytes.begin(), got[0].bytes.end(), [](uint8_t b) { return b == 0x37; }));
    const AM_SAMPLE2_PROPERTIES& p = got[0].props;
    EXPECT_EQ(p.tStart, 100);
    EXPECT_EQ(p.tStop, 500);
    // The first three flags come from the setters above, the last two from SetTime giving both a
    // start and a stop. Masking with them leaves other flag bits out of the comparison.
    const DWORD copied = AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_DATADISCONTINUITY | AM_SAMPLE_PREROLL |
                         AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    EXPECT_EQ(p.dwSampleFlags & copied, copied);
    EXPECT_EQ(rig.allocator->lastFlags.load(), 0u);  // a splice point: no "not a sync point"
    // Different addresses show that the filter filled a buffer of its own instead of passing the
    // input along.
    EXPECT_NE(got[0].data, [&] {
        BYTE* d;
        in->GetPointer(&d);
        return d;
    }());

    // A second sample with no properties set must arrive with none of those flags, so nothing
    // carries over from the first. Lacking a sync point, it also changes the flags passed to
    // GetBuffer.
    ComPtr<CountingSample> plain = rig.makeSample();
    ASSERT_EQ(input->Receive(plain.get()), S_OK);
    EXPECT_EQ(rig.allocator->lastFlags.load(), AM_GBF_NOTASYNCPOINT);
    EXPECT_EQ(rig.received()[1].props.dwSampleFlags & copied, 0u);
}

TEST_F(FramePath, NonMediaSamplePassesUntouchedWithoutAnOutputBuffer) {
    ComPtr<CountingSample> in = rig.makeSample(0x11);
    // A stream id other than the media one marks the payload as control data. Its 5 bytes are far
    // below the 700 of a frame, yet no size check may reject it.
    in->SetStreamId(AM_STREAM_CONTROL);
    in->SetActualDataLength(5);
    // Read beforehand, so that the later comparison covers this one Receive alone.
    const int buffersBefore = rig.allocator->getBufferCalls;
    ASSERT_EQ(input->Receive(in.get()), S_OK);
    const auto got = rig.received();
    ASSERT_EQ(got.size(), 1u);
    BYTE* data = nullptr;
    in->GetPointer(&data);
    EXPECT_EQ(got[0].data, data);  // the input sample itself
    EXPECT_EQ(got[0].bytes.size(), 5u);
    EXPECT_EQ(rig.allocator->getBufferCalls, buffersBefore);
}

TEST_F(FramePath, FailingTransformAbortsOnceAndTheNextFrameFlows) {
    // An output buffer one byte short of a frame: nothing may be written to it.
    auto* small = new CountingSample(static_cast<LONG>(frameBytes() - 1));
    ComPtr<CountingSample> held(small);
    BYTE* smallData = nullptr;
    small->GetPointer(&smallData);
    // 0xEE differs from the input's fill of 0x5A, so even a partly copied row would show up below.
    std::fill(smallData, smallData + small->GetSize(), 0xEE);
    // The allocator swaps the pointer for null as it hands the sample out, so only the first frame
    // gets the 699-byte buffer and the next one draws from the pool.
    rig.allocator->substitute = small;  // GetBuffer adds the reference the filter must drop

    ComPtr<CountingSample> in = rig.makeSample();
    EXPECT_EQ(input->Receive(in.get()), VFW_E_BUFFER_OVERFLOW);
    // `held` took one reference and GetBuffer a second; a count of 1 means the filter released its
    // own on the failure path.
    EXPECT_EQ(small->references, 1);  // only the test's own is left
    EXPECT_TRUE(
        std::all_of(smallData, smallData + small->GetSize(), [](BYTE b) { return b == 0xEE; }));
    const auto events = aborts();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].param1, VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(events[0].param2, 0);
    EXPECT_TRUE(rig.received().empty());

    // The same input now meets a buffer of full size. The abort count stays at 1, so the failure
    // did not leave the filter refusing frames or repeat its event.
    EXPECT_EQ(input->Receive(in.get()), S_OK);
    EXPECT_EQ(rig.received().size(), 1u);
    EXPECT_EQ(aborts().size(), 1u);
}

TEST_F(FramePath, DownstreamRefusalIsReturnedWithoutAbort) {
    // S_FALSE is a success code with which a receiver declines further samples. It must reach the
    // caller unchanged and not be treated as a streaming error.
    rig.sinkAnswer = S_FALSE;
    ComPtr<CountingSample> in = rig.makeSample();
    EXPECT_EQ(input->Receive(in.get()), S_FALSE);
    EXPECT_TRUE(aborts().empty());
}

TEST_F(FramePath, ShortInputBufferFailsWithoutReadingPastIt) {
    // Half of 700 gives a buffer of 350 bytes, so a full-frame read would run past its end. The
    // answer matches that of a short output buffer, again with one abort.
    auto* shortIn = new CountingSample(static_cast<LONG>(frameBytes() / 2));
    ComPtr<CountingSample> held(shortIn);
    EXPECT_EQ(input->Receive(shortIn), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(aborts().size(), 1u);
}

TEST_F(FramePath, SamplesAreRefusedWhileStopped) {
    // SetUp left the graph paused, so this Stop is what turns the same call from accepted to
    // refused.
    ASSERT_EQ(rig.graph->Stop(), S_OK);
    ComPtr<CountingSample> in = rig.makeSample();
    EXPECT_EQ(input->Receive(in.get()), VFW_E_WRONG_STATE);
}

TEST_F(FramePath, FlushPassesDownstreamAndHoldsSamplesBack) {
    ComPtr<IPin> in = rig.filterPin(PINDIR_INPUT);
    ASSERT_EQ(in->BeginFlush(), S_OK);
    ComPtr<CountingSample> sample = rig.makeSample();
    // Between BeginFlush and EndFlush a sample is declined with S_FALSE, not an error. Since the
    // same sample is pushed again afterwards, a record of exactly one frame proves the first was
    // not delivered late.
    EXPECT_EQ(input->Receive(sample.get()), S_FALSE);
    ASSERT_EQ(in->EndFlush(), S_OK);
    EXPECT_EQ(input->Receive(sample.get()), S_OK);
    EXPECT_EQ(rig.received().size(), 1u);
    EXPECT_EQ(in->NewSegment(0, 100, 1.0), S_OK);
}

TEST(FramePath8Bit, GreyFramesAreCopiedAndKeepTheirLength) {
    std::vector<RGBQUAD> palette(256);
    for (int i = 0; i < 256; ++i) {
        // Integer division makes this ramp end at 254, not 255: 255 * 255 / 256 = 254. The input
        // check accepts greys of this form and refuses a plain 0 to 255 ramp.
        const BYTE v = static_cast<BYTE>(i * 255 / 256);
        palette[i] = {v, v, v, 0};
    }
    // hookEntry() also clears the counters, so the zero checked at the end is not left over from
    // another test.
    FilterRig rig(hookEntry(), makeVideoType(kW, kH, 8, palette.data(), 256));
    ASSERT_EQ(rig.connect(), S_OK);
    ASSERT_EQ(rig.graph->Pause(), S_OK);
    ComPtr<CountingSample> in = rig.makeSample(0x42);
    in->SetActualDataLength(3);  // the filter does not set an 8-bit output's length
    ASSERT_EQ(rig.input()->Receive(in.get()), S_OK);
    const auto got = rig.received();
    ASSERT_EQ(got.size(), 1u);
    // 36 * 7 = 252 bytes, against the 3 that the input declared. The fill bytes at the row ends
    // are compared too.
    const size_t frame = static_cast<size_t>(stride8(kW) * kH);
    EXPECT_EQ(got[0].bytes.size(), frame);  // the allocator's length: the whole buffer
    EXPECT_TRUE(
        std::all_of(got[0].bytes.begin(), got[0].bytes.end(), [](uint8_t b) { return b == 0x42; }));
    EXPECT_EQ(hooks().framesEntered, 0);  // the effect never sees 8-bit frames
}

}  // namespace
}  // namespace zk::test
