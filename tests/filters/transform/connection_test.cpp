// Pins of an effect filter: connection order, the offered type, buffer sizes,
// breaking connections, pin lookup and the filter object's interfaces.
#include <gtest/gtest.h>

#include <cstring>

#include "effects/maze/maze_settings.h"
#include "platform/com/task_memory.h"
#include "resources/identifiers.h"
#include "tests/filters/transform/filter_rig.h"

namespace zk::test {
namespace {

// Drives an effect filter between a test source and a test sink in a real graph, and checks what
// its pins offer, accept and report at each stage. The output pin has nothing to offer until the
// input is connected; connecting then fixes the frame size, clamps the effect area to it and
// settles the buffer size, and breaking the input undoes the output connection too. Further tests
// look pins up by name, query interfaces and follow quality messages upstream. They share a rig
// that owns the graph, the filters and the media type.
std::vector<CMediaType> offeredTypes(IPin* pin) {
    std::vector<CMediaType> types;
    ComPtr<IEnumMediaTypes> e;
    EXPECT_EQ(pin->EnumMediaTypes(e.put()), S_OK);
    AM_MEDIA_TYPE* next = nullptr;
    ULONG fetched = 0;
    while (e->Next(1, &next, &fetched) == S_OK) {
        // The list entry must hold its own copy of the format block, because the enumerator's
        // structure is freed on the next line.
        types.emplace_back(*next);
        DeleteMediaType(next);
    }
    return types;
}

TEST(EffectPins, OutputWaitsForTheInput) {
    FilterRig rig(mazeEntry(), rgb24Type(320, 240));
    // The filters are added by hand instead of through the rig's connect, which would join the
    // input as well; this test needs it left open.
    for (IBaseFilter* f : {static_cast<IBaseFilter*>(rig.source.get()), rig.filterInterface(),
                           static_cast<IBaseFilter*>(rig.sink.get())})
        ASSERT_EQ(rig.graph->AddFilter(f, f == rig.filterInterface() ? u"Effect"
                                          : f == rig.source.get()    ? u"Source"
                                                                     : u"Sink"),
                  S_OK);
    ComPtr<IPin> out = rig.filterPin(PINDIR_OUTPUT);
    ComPtr<IPin> sinkIn = findPinByDirection(rig.sink.get(), PINDIR_INPUT);
    EXPECT_TRUE(offeredTypes(out.get()).empty());
    // The refusal holds both with an explicit type and with none given, so a caller cannot get
    // round the order by naming the right type.
    EXPECT_EQ(rig.graph->ConnectDirect(out.get(), sinkIn.get(), &rig.type), E_UNEXPECTED);
    EXPECT_TRUE(FAILED(rig.graph->ConnectDirect(out.get(), sinkIn.get(), nullptr)));
    CMediaType type;
    EXPECT_EQ(rig.filter().GetMediaType(0, &type), VFW_S_NO_MORE_ITEMS);
}

TEST(EffectPins, ConnectedOutputOffersOneTypeAndOneFrameBuffer) {
    FilterRig rig(mazeEntry(), rgb24Type(320, 240));
    ASSERT_EQ(rig.connect(), S_OK);
    const std::vector<CMediaType> offered = offeredTypes(rig.filterPin(PINDIR_OUTPUT).get());
    ASSERT_EQ(offered.size(), 1u);
    const auto in = *videoInfoOf(rig.type);
    const auto out = *videoInfoOf(offered[0]);
    EXPECT_EQ(std::memcmp(&in.bmiHeader, &out.bmiHeader, sizeof in.bmiHeader), 0);
    const RECT zero{};
    // The source and target rectangles are offered empty, whatever the input type carries in them.
    EXPECT_EQ(std::memcmp(&out.rcSource, &zero, sizeof zero), 0);
    EXPECT_EQ(std::memcmp(&out.rcTarget, &zero, sizeof zero), 0);
    // A row of 320 pixels takes 960 bytes, already a multiple of four, so no padding is added and
    // a frame is 960 * 240 = 230400 bytes.
    EXPECT_EQ(offered[0].lSampleSize, 320u * 3 * 240);
    CMediaType type;
    EXPECT_EQ(rig.filter().GetMediaType(-1, &type), E_INVALIDARG);
    EXPECT_EQ(rig.filter().GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);

    // Stops the test here on an empty list, since taking the last element of one is undefined.
    ASSERT_FALSE(rig.allocator->requests.empty());
    EXPECT_EQ(rig.allocator->requests.back().cBuffers, 1);
    EXPECT_EQ(rig.allocator->requests.back().cbBuffer, 320 * 3 * 240);
    EXPECT_EQ(rig.filter().FrameWidth(), 320);
    EXPECT_EQ(rig.filter().FrameHeight(), 240);
}

// A top-down input (negative height) connects with its line count as the frame
// height; the output offers the same top-down type and one frame buffer, and a
// change of the row order alone is taken as a new layout, not refused.
TEST(EffectPins, TopDownInputConnectsWithItsLineCount) {
    FilterRig rig(mazeEntry(), rgb24Type(320, -240));
    Effect& maze = rig.filter().effect();
    // Before a connection there is no frame to limit the edge, so 480 is kept. Connecting must cut
    // it to the 240 lines, not to the signed height of -240.
    maze.put(kMazeBottom, 480);
    ASSERT_EQ(rig.connect(), S_OK);
    EXPECT_EQ(rig.filter().FrameHeight(), 240);
    EXPECT_EQ(rig.filter().InputRowOrder(), RowOrder::TopDown);
    EXPECT_EQ(maze.effectArea().bottom, 240);
    const std::vector<CMediaType> offered = offeredTypes(rig.filterPin(PINDIR_OUTPUT).get());
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(videoInfoOf(offered[0])->bmiHeader.biHeight, -240);
    EXPECT_EQ(offered[0].lSampleSize, 320u * 3 * 240);
    ASSERT_FALSE(rig.allocator->requests.empty());
    EXPECT_EQ(rig.allocator->requests.back().cbBuffer, 320 * 3 * 240);

    const CMediaType bottomUp = rgb24Type(320, 240);
    EXPECT_EQ(rig.filter().CheckTransform(&bottomUp, &rig.type), S_OK);
    // A single changed bit in another header field is enough for a refusal, so the tolerance for
    // row order does not extend to the rest of the header.
    CMediaType otherFlags = rig.type;
    otherFlags.pbFormat[kBitmapHeaderOffset + 24] ^= 1;  // biXPelsPerMeter
    EXPECT_EQ(rig.filter().CheckTransform(&otherFlags, &rig.type), E_INVALIDARG);
}

TEST(EffectPins, ConnectionClampsTheEffectArea) {
    FilterRig rig(mazeEntry(), rgb24Type(320, 240));
    Effect& maze = rig.filter().effect();
    maze.put(kMazeRight, 640);
    maze.put(kMazeBottom, 480);
    // Left is put after right is 640, so 500 is accepted here. On connection right drops to 320
    // and left must follow to 319, which keeps the area at least one pixel wide.
    maze.put(kMazeLeft, 500);
    ASSERT_EQ(rig.connect(), S_OK);
    EXPECT_EQ(maze.effectArea(), (EffectArea{319, 0, 320, 240}));
}

TEST(EffectPins, BreakingTheInputBreaksTheOutput) {
    FilterRig rig(mazeEntry(), rgb24Type(320, 240));
    ASSERT_EQ(rig.connect(), S_OK);
    ComPtr<IPin> sinkIn = findPinByDirection(rig.sink.get(), PINDIR_INPUT);
    // Only the input is disconnected by the test; the filter itself has to release the output, and
    // the sink's pin must see that as well.
    ASSERT_EQ(rig.graph->Disconnect(rig.filterPin(PINDIR_INPUT).get()), S_OK);
    ComPtr<IPin> peer;
    EXPECT_EQ(rig.filterPin(PINDIR_OUTPUT)->ConnectedTo(peer.put()), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(sinkIn->ConnectedTo(peer.put()), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(rig.filter().FrameWidth(), 0);
    EXPECT_EQ(rig.filter().FrameHeight(), 0);
}

TEST(EffectPins, FindPinByIdentifier) {
    FilterRig rig(mazeEntry(), rgb24Type(320, 240));
    IBaseFilter* f = rig.filterInterface();
    // Each pin is found by its short identifier and by its full name, and both lookups must return
    // the same object, not a second pin.
    ComPtr<IPin> in, xin, out, xout, none;
    EXPECT_EQ(f->FindPin(u"In", in.put()), S_OK);
    EXPECT_EQ(f->FindPin(u"XForm In", xin.put()), S_OK);
    EXPECT_EQ(f->FindPin(u"Out", out.put()), S_OK);
    EXPECT_EQ(f->FindPin(u"XForm Out", xout.put()), S_OK);
    EXPECT_EQ(in.get(), xin.get());
    EXPECT_EQ(out.get(), xout.get());
    EXPECT_NE(in.get(), out.get());
    EXPECT_EQ(f->FindPin(u"Input", none.put()), VFW_E_NOT_FOUND);
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_EQ(f->FindPin(u"In", nullptr), E_POINTER);
    PIN_INFO info{};
    ASSERT_EQ(in->QueryPinInfo(&info), S_OK);
    // QueryPinInfo hands out a counted reference to the filter, which the caller has to release.
    info.pFilter->Release();
    EXPECT_EQ(std::u16string(info.achName), u"XForm In");
    EXPECT_EQ(info.dir, PINDIR_INPUT);
    // The input pin's identifier differs from its name; the output pin's is its name.
    for (auto [pin, expected] : {std::pair{in.get(), u"In"}, std::pair{out.get(), u"XForm Out"}}) {
        LPOLESTR id = nullptr;
        ASSERT_EQ(pin->QueryId(&id), S_OK);
        // A failed EXPECT carries on, so the identifier, which the caller owns, still reaches
        // CoTaskMemFree.
        EXPECT_EQ(std::u16string(id), expected);
        CoTaskMemFree(id);
    }
    EXPECT_EQ(in->QueryId(nullptr), E_POINTER);
}

TEST(EffectFilterObject, InterfacesOfTheFilterAndItsOutputPin) {
    FilterRig rig(mazeEntry(), rgb24Type(320, 240));
    IBaseFilter* f = rig.filterInterface();
    const res::FilterClassIds* ids = res::findFilterClass("ZKEMaze");
    ASSERT_NE(ids, nullptr);
    void* dispatch = nullptr;
    void* maze = nullptr;
    ASSERT_EQ(f->QueryInterface(IID_IDispatch, &dispatch), S_OK);
    ASSERT_EQ(f->QueryInterface(ids->automation, &maze), S_OK);
    // Both queries give one pointer, so late-bound calls and calls through the filter's own
    // interface reach the same object. Each query added a reference, hence the two releases.
    EXPECT_EQ(dispatch, maze);
    static_cast<IUnknown*>(dispatch)->Release();
    static_cast<IUnknown*>(maze)->Release();
    void* seeking = nullptr;
    EXPECT_EQ(f->QueryInterface(IID_IMediaSeeking, &seeking), E_NOINTERFACE);
    CLSID clsid{};
    EXPECT_EQ(f->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, ids->filter);

    // The output pin seeks through its pass-through; the source cannot seek.
    ComPtr<IMediaSeeking> pinSeeking;
    ASSERT_EQ(rig.connect(), S_OK);
    ASSERT_EQ(rig.filterPin(PINDIR_OUTPUT)->QueryInterface(IID_IMediaSeeking, pinSeeking.putVoid()),
              S_OK);
    LONGLONG duration = 0;
    // The answer comes from the source through the pass-through, so it shows that the request went
    // upstream and was not answered by the filter.
    EXPECT_EQ(pinSeeking->GetDuration(&duration), E_NOTIMPL);
    ComPtr<IPinFlowControl> flow;
    EXPECT_EQ(rig.filterPin(PINDIR_OUTPUT)->QueryInterface(IID_IPinFlowControl, flow.putVoid()),
              S_OK);
}

}  // namespace
}  // namespace zk::test

namespace zk::test {
namespace {

// Keeps the sender and lateness of the last quality message it receives, so a test can see where
// the message came from. The sender is a plain pointer without a reference, good only for
// comparing while the filter is alive.
class QualitySink : public CUnknown, public IQualityControl {
  public:
    QualitySink() : CUnknown("quality sink") {}
    ZK_DECLARE_IUNKNOWN
    HRESULT Notify(IBaseFilter* self, Quality q) override {
        from = self;
        late = q.Late;
        return S_OK;
    }
    HRESULT SetSink(IQualityControl*) override { return S_OK; }
    IBaseFilter* from = nullptr;
    REFERENCE_TIME late = 0;
};

TEST(EffectPins, QualityMessagesPassUpstream) {
    FilterRig rig(mazeEntry(), rgb24Type(32, 16));
    ASSERT_EQ(rig.connect(), S_OK);
    ComPtr<QualitySink> sink(new QualitySink());
    ComPtr<IQualityControl> input, output;
    ASSERT_EQ(rig.filterPin(PINDIR_INPUT)->QueryInterface(IID_IQualityControl, input.putVoid()),
              S_OK);
    ASSERT_EQ(rig.filterPin(PINDIR_OUTPUT)->QueryInterface(IID_IQualityControl, output.putVoid()),
              S_OK);
    // Without a sink the message goes to the upstream pin, which takes none.
    EXPECT_EQ(output->Notify(nullptr, Quality{Famine, 900, 0, 0}), E_NOTIMPL);
    // The sink is set on the input pin although messages arrive at the output pin, because the
    // filter passes them from output to input before they leave it. An installed sink takes the
    // place of the upstream pin.
    input->SetSink(sink.get());
    EXPECT_EQ(output->Notify(nullptr, Quality{Famine, 900, 1234, 0}), S_OK);
    // The caller passed null as the sender, yet the sink sees the filter: it names itself when it
    // forwards the message, while the lateness of 1234 goes through unchanged.
    EXPECT_EQ(sink->from, rig.filterInterface());
    EXPECT_EQ(sink->late, 1234);
}

}  // namespace
}  // namespace zk::test
