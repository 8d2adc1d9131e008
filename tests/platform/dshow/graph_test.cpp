// A graph of a push source and a sink: negotiation, streaming with time stamps,
// end of stream and the completion the graph reports.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/dshow/filter_graph.h"
#include "platform/dshow/frame_sink.h"
#include "platform/dshow/frame_source.h"

namespace {

// Both tests build the smallest graph, a frame source connected to a frame sink, and let the graph
// run until it reports a completion event. The source calls its producer once for each frame with
// a rising number; S_OK passes the frame on to the sink's consumer, S_FALSE ends the stream and a
// failure code aborts it. The media type and producer are set before the pins are connected, and
// the graph is stopped before the results are compared.
TEST(FilterGraph, SourceToSinkStreamsUntilTheEnd) {
    ComPtr<CFilterGraph> graph = CFilterGraph::Create();
    ComPtr<CFrameSource> source = CFrameSource::Create();
    ComPtr<CFrameSink> sink = CFrameSink::Create();
    source->SetMediaType(makeVideoType(5, 3, 24));
    source->SetFrameDuration(1000);
    source->SetProducer([](BYTE* data, LONG size, int64_t n) {
        // Frames 0 to 3 are delivered and the call for frame 4 ends the stream, so the sink sees
        // four samples.
        if (n == 4) return S_FALSE;
        std::fill(data, data + size, static_cast<BYTE>(n));
        return S_OK;
    });
    std::mutex mutex;
    std::vector<std::pair<REFERENCE_TIME, BYTE>> seen;
    sink->SetConsumer([&](const BYTE* data, LONG length, const AM_SAMPLE2_PROPERTIES& p) {
        // Rows are padded to a multiple of four bytes: 5 pixels of 3 bytes make 15, rounded up to
        // 16, times 3 rows gives 48.
        EXPECT_EQ(length, 16 * 3);
        std::lock_guard lock(mutex);
        seen.emplace_back(p.tStart, data[0]);
        return S_OK;
    });
    ASSERT_EQ(graph->AddFilter(source.get(), u"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink.get(), u"Sink"), S_OK);
    EXPECT_EQ(graph->AddFilter(sink.get(), u"Again"), E_INVALIDARG);
    ComPtr<IPin> out = findPinByDirection(source.get(), PINDIR_OUTPUT);
    ComPtr<IPin> in = findPinByDirection(sink.get(), PINDIR_INPUT);
    // The output pin has to come first; with the pins swapped the connection is refused and both
    // remain free for the next call.
    EXPECT_EQ(graph->ConnectDirect(in.get(), out.get(), nullptr), VFW_E_INVALID_DIRECTION);
    ASSERT_EQ(graph->ConnectDirect(out.get(), in.get(), nullptr), S_OK);
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(in->ConnectionMediaType(&mt), S_OK);
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB24);
    // ConnectionMediaType gives the caller a copy whose format block the caller has to free.
    FreeMediaType(mt);

    ASSERT_EQ(graph->Run(), S_OK);
    LONG state = -1;
    EXPECT_EQ(graph->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    const auto done = graph->WaitForCompletion(std::chrono::seconds(10));
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->code, EC_COMPLETE);
    ASSERT_EQ(graph->Stop(), S_OK);
    // The list is read without the mutex because Stop has returned and no more samples arrive.
    ASSERT_EQ(seen.size(), 4u);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(seen[n].first, n * 1000);
        EXPECT_EQ(seen[n].second, n);
    }
    EXPECT_EQ(sink->EndOfStreamCount(), 1);
}

TEST(FilterGraph, ProducerFailureIsReportedAsErrorAbort) {
    ComPtr<CFilterGraph> graph = CFilterGraph::Create();
    ComPtr<CFrameSource> source = CFrameSource::Create();
    ComPtr<CFrameSink> sink = CFrameSink::Create();
    source->SetMediaType(makeVideoType(4, 4, 24));
    // The failure comes on the first frame, so no sample is delivered; its code must reach the
    // event's first parameter unchanged.
    source->SetProducer([](BYTE*, LONG, int64_t) { return E_OUTOFMEMORY; });
    ASSERT_EQ(graph->AddFilter(source.get(), u"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink.get(), u"Sink"), S_OK);
    ASSERT_EQ(graph->Connect(findPinByDirection(source.get(), PINDIR_OUTPUT).get(),
                             findPinByDirection(sink.get(), PINDIR_INPUT).get()),
              S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    const auto done = graph->WaitForCompletion(std::chrono::seconds(10));
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->code, EC_ERRORABORT);
    EXPECT_EQ(done->param1, E_OUTOFMEMORY);
    EXPECT_EQ(graph->Stop(), S_OK);
}

}  // namespace
