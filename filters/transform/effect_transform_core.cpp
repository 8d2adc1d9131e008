/*
 * Runs the filter between its two pins: it creates them on demand, negotiates media types and
 * buffers, moves each frame through Transform, and handles state changes. A frame's output sample
 * is obtained and stamped by InitializeOutputSample, filled by Transform, then delivered
 * downstream. The filter lock guards state, pin creation and stream calls, while the receive lock,
 * taken by the input pin, covers a frame in progress. Code that uses the output pin for streaming
 * brackets it, so that a dynamic reconnection cannot change the pin halfway. Connecting the input
 * sets the frame geometry that later checks and buffer sizes rely on.
 */
#include "filters/transform/effect_transform_core.h"

#include <cstring>
#include <memory>
#include <new>

#include "filters/transform/media_checks.h"

namespace zk {
namespace {

// The preparation of an output sample fails with this code when the output pin
// has no allocator.
constexpr HRESULT kNoOutputAllocator = hresultFromBits(0xFFFFFFFFu);

// Brackets a use of the output pin from the streaming thread.
class UsingOutputPin {
  public:
    explicit UsingOutputPin(CDynamicOutputPin* pin)
        : pin_(pin), result_(pin->StartUsingOutputPin()) {}
    ~UsingOutputPin() {
        // Only a successful start is undone, so a failed one does not unbalance the pin's use
        // count.
        if (SUCCEEDED(result_)) pin_->StopUsingOutputPin();
    }
    // Callers must test this before they touch the pin; on failure the bracket protects nothing.
    HRESULT result() const { return result_; }

  private:
    CDynamicOutputPin* pin_;
    HRESULT result_;
};

// True only if both format blocks exist and are long enough to hold the range. A bitmap header is
// 40 bytes at offset 48 of a VIDEOINFOHEADER, so comparing it needs blocks of at least 88 bytes.
bool sameBytes(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b, size_t offset, size_t length) {
    return a.pbFormat && b.pbFormat && a.cbFormat >= offset + length &&
           b.cbFormat >= offset + length &&
           std::memcmp(a.pbFormat + offset, b.pbFormat + offset, length) == 0;
}

// Disconnects both ends of a pin's connection: the pin first, then its peer.
void disconnectBothEnds(CBasePin* pin) {
    // The peer is fetched first, because Disconnect makes the pin forget it. The reference held
    // here also keeps the peer alive until its own Disconnect.
    ComPtr<IPin> peer;
    pin->ConnectedTo(peer.put());
    pin->Disconnect();
    if (peer) peer->Disconnect();
}

}  // namespace

EffectTransformCore::EffectTransformCore(const char* name, IUnknown* outer, const CLSID& clsid,
                                         HRESULT*)
    : CVideoTransformFilter(name, outer, clsid) {}

EffectTransformCore::~EffectTransformCore() {
    // The output pin goes first, as its seeking pass-through was given a pointer to the input pin.
    delete output_.load();
    delete input_.load();
}

bool EffectTransformCore::createPins() {
    HRESULT hr = S_OK;
    std::unique_ptr<EffectInputPin> input;
    std::unique_ptr<EffectOutputPin> output;
    try {
        // Both pins stay in local owners until both have succeeded, so a failure leaves the filter
        // with no pins and a later GetPin can try again.
        input = std::make_unique<EffectInputPin>(this, &hr);
        output = std::make_unique<EffectOutputPin>(this, &hr);
    } catch (const std::bad_alloc&) {
        return false;  // the input pin goes again with the output pin
    }
    if (FAILED(hr)) return false;
    // The filter may have joined a graph before its pins existed; JoinFilterGraph then had no pin
    // to configure, so it is done here.
    output->SetConfigInfo(graphConfig_, graphConfig_ ? &stopEvent_ : nullptr);
    // The input pin is published before the output pin, so a thread that sees the output pin can
    // also rely on the input pin.
    input_.store(input.release(), std::memory_order_release);
    output_.store(output.release(), std::memory_order_release);
    return true;
}

CBasePin* EffectTransformCore::GetPin(int n) {
    CAutoLock lock(filterLock_);
    // The pins are made at the first request, under the filter lock, so that two callers cannot
    // create two pairs.
    if (!input_ && !createPins()) return nullptr;
    if (n == 0) return InputPin();
    if (n == 1) return OutputPin();
    return nullptr;
}

HRESULT EffectTransformCore::FindPin(LPCOLESTR id, IPin** pin) {
    if (!pin) return E_POINTER;
    *pin = nullptr;
    if (!id) return VFW_E_NOT_FOUND;
    const std::u16string_view name(id);
    // Each pin answers to two names: "In" or "XForm In" is pin 0, "Out" or "XForm Out" is pin 1.
    // The comparison is case-sensitive.
    int n = -1;
    if (name == u"In" || name == u"XForm In") n = 0;
    if (name == u"Out" || name == u"XForm Out") n = 1;
    if (n < 0) return VFW_E_NOT_FOUND;
    CBasePin* found = GetPin(n);
    if (!found) return E_OUTOFMEMORY;
    // The caller receives its own reference to the pin.
    return GetInterface(static_cast<IPin*>(found), reinterpret_cast<void**>(pin));
}

HRESULT EffectTransformCore::JoinFilterGraph(IFilterGraph* graph, LPCOLESTR name) {
    CAutoLock lock(filterLock_);
    if (graph) {
        ComPtr<IGraphConfig> config;
        HRESULT hr = graph->QueryInterface(IID_IGraphConfig, config.putVoid());
        // A graph without IGraphConfig cannot take this filter, since the dynamic output pin
        // depends on that interface.
        if (FAILED(hr)) return hr;
        hr = CBaseFilter::JoinFilterGraph(graph, name);
        if (SUCCEEDED(hr)) {
            // The graph outlives the filter's membership, so the pin keeps no reference.
            graphConfig_ = config.get();
            if (output_) OutputPin()->SetConfigInfo(graphConfig_, &stopEvent_);
        }
        return hr;
    }
    const HRESULT hr = CBaseFilter::JoinFilterGraph(nullptr, nullptr);
    if (SUCCEEDED(hr)) {
        // On leaving the graph the uncounted pointer must go, both here and in the pin, because
        // the graph may not outlive this point.
        graphConfig_ = nullptr;
        if (output_) OutputPin()->SetConfigInfo(nullptr, nullptr);
    }
    return hr;
}

// ---- media types ----------------------------------------------------------

HRESULT EffectTransformCore::CheckInputType(const CMediaType* in) {
    const HRESULT hr = checkVideoInputType(*in);
    if (hr != S_OK) return hr;
    const BITMAPINFOHEADER bmi = videoInfoOf(*in)->bmiHeader;
    // Frames stream in either row order (a negative height is a top-down frame),
    // when their buffer size fits a 32-bit length; the size condition of the
    // filter applies to the picture's lines.
    const std::optional<int32_t> lines = bitmapLines(bmi.biHeight);
    // Rejects a height with no valid line count and a frame whose byte size cannot be represented,
    // before the effect's own size condition is asked.
    if (!lines || !frameBufferBytes(bmi.biWidth, *lines, bmi.biBitCount)) return E_INVALIDARG;
    return AcceptsInputSize(bmi.biWidth, *lines) ? S_OK : E_INVALIDARG;
}

HRESULT EffectTransformCore::CheckTransform(const CMediaType* in, const CMediaType* out) {
    const HRESULT hr = CheckInputType(in);
    if (FAILED(hr)) return hr;
    if (out->formattype != FORMAT_VideoInfo) return E_INVALIDARG;
    if (out->subtype != MEDIASUBTYPE_RGB24 && out->subtype != MEDIASUBTYPE_RGB8) return E_FAIL;
    const auto vin = videoInfoOf(*in);
    if (!vin || !videoInfoOf(*out)) return E_INVALIDARG;
    // With equal bitmap headers the output can carry the input's frames as they are. Other parts
    // of the format, such as rectangles and frame rate, are not compared here.
    if (sameBytes(*in, *out, kBitmapHeaderOffset, sizeof(BITMAPINFOHEADER))) return S_OK;
    // Anything but a change of the frame size or of the row order is refused.
    const BITMAPINFOHEADER& bmi = vin->bmiHeader;
    // The headers differ, yet size and row order match the current geometry, so something else
    // changed, for example the bit count. At a current 320 by 240, an input of 640 by 480 passes
    // on to the downstream question, while 320 by 240 at another depth is refused.
    if (bmi.biWidth == FrameWidth() && bitmapLines(bmi.biHeight) == FrameHeight() &&
        rowOrderOf(bmi) == InputRowOrder())
        return E_INVALIDARG;
    // With no output connection nobody downstream can object, so the new input type stands.
    if (!output_ || !OutputPin()->IsConnected()) return S_OK;
    IPin* downstream = OutputPin()->GetConnected();
    if (!downstream) return S_OK;
    const CMediaType copy(*in);
    return FAILED(downstream->QueryAccept(&copy)) ? E_INVALIDARG : S_OK;
}

HRESULT EffectTransformCore::DecideBufferSize(IMemAllocator* allocator,
                                              ALLOCATOR_PROPERTIES* props) {
    if (!allocator || !props) return E_POINTER;
    if (!input_ || !InputPin()->IsConnected()) return E_UNEXPECTED;
    const auto vih = videoInfoOf(InputPin()->CurrentMediaType());
    const auto bytes =
        vih ? frameBufferBytes(FrameWidth(), FrameHeight(), vih->bmiHeader.biBitCount)
            : std::nullopt;
    if (!bytes) return E_FAIL;
    // One buffer is enough for the core, which holds a single output sample at a time. The size
    // comes from the geometry and the input's depth: 320 by 240 at 24 bits gives 230400 bytes.
    props->cBuffers = 1;
    props->cbBuffer = *bytes;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(props, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may succeed and still grant less than requested, so what it actually granted is
    // checked too.
    if (actual.cBuffers < 1 || actual.cbBuffer < props->cbBuffer) return E_FAIL;
    return S_OK;
}

HRESULT EffectTransformCore::GetMediaType(int position, CMediaType* type) {
    CAutoLock lock(filterLock_);
    if (!type) return E_POINTER;
    if (position < 0) return E_INVALIDARG;
    // The only type on offer is the input's own, at position 0.
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    if (!input_ || !InputPin()->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    try {
        *type = InputPin()->CurrentMediaType();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    auto vih = videoInfoOf(*type);
    if (!vih) return E_UNEXPECTED;
    // Empty rectangles stand for the whole picture, so a crop in the input type is not carried
    // over.
    vih->rcSource = RECT{};
    vih->rcTarget = RECT{};
    // The edits were made on a copy of the header and have to be written back into the format
    // block.
    std::memcpy(type->pbFormat, &*vih, sizeof *vih);
    type->SetSampleSize(vih->bmiHeader.biSizeImage);
    return S_OK;
}

HRESULT EffectTransformCore::SetMediaType(PIN_DIRECTION dir, const CMediaType* type) {
    if (dir == PINDIR_INPUT)
        if (const auto vih = videoInfoOf(*type)) {
            // These values are read for each frame, to choose the transform path and to orient the
            // views. Only the input's type sets them.
            inputBitCount_.store(vih->bmiHeader.biBitCount, std::memory_order_relaxed);
            inputRowOrder_.store(rowOrderOf(vih->bmiHeader), std::memory_order_relaxed);
        }
    return S_OK;
}

HRESULT EffectTransformCore::CompleteConnect(PIN_DIRECTION dir, IPin*) {
    // The output can connect only while the input is connected, since its type and buffers derive
    // from it.
    if (dir == PINDIR_OUTPUT)
        return input_ && InputPin()->IsConnected() ? S_OK : VFW_E_CANNOT_CONNECT;
    const CMediaType& in = InputPin()->CurrentMediaType();
    // This compares the whole VIDEOINFOHEADER, rectangles and frame rate included. An output still
    // connected with another type is taken down and must be connected again.
    if (output_ && OutputPin()->IsConnected() &&
        !sameBytes(in, OutputPin()->CurrentMediaType(), 0, sizeof(VIDEOINFOHEADER)))
        disconnectBothEnds(OutputPin());
    const auto vih = videoInfoOf(in);
    if (!vih) return E_UNEXPECTED;
    // The checked type's line count (a top-down frame has as many lines as its
    // height says, without the sign).
    const std::optional<int32_t> lines = bitmapLines(vih->bmiHeader.biHeight);
    if (!lines) return E_UNEXPECTED;
    SetFrameGeometry(vih->bmiHeader.biWidth, *lines);
    return S_OK;
}

HRESULT EffectTransformCore::BreakConnect(PIN_DIRECTION dir) {
    if (dir == PINDIR_INPUT) {
        // A filter without an input has no frame size, and the output connection built on it is
        // removed as well.
        ClearFrameGeometry();
        if (output_ && OutputPin()->IsConnected()) disconnectBothEnds(OutputPin());
    }
    return S_OK;
}

// ---- the per-frame path ---------------------------------------------------

void EffectTransformCore::AbortPlayback(HRESULT code) {
    NotifyEvent(EC_ERRORABORT, code, 0);
}

HRESULT EffectTransformCore::InitializeOutputSample(IMediaSample* in, IMediaSample** out) {
    *out = nullptr;
    // These are the properties the input pin recorded for the current sample, so this must run
    // while that sample is being received.
    const AM_SAMPLE2_PROPERTIES& props = *InputPin()->SampleProps();
    // A frame that is no splice point is announced to the allocator as not being a sync point.
    const DWORD bufferFlags =
        (props.dwSampleFlags & AM_SAMPLE_SPLICEPOINT) ? 0 : AM_GBF_NOTASYNCPOINT;

    // This bracket ends when the method returns; Receive opens another for the transform and the
    // delivery.
    UsingOutputPin using_(OutputPin());
    if (FAILED(using_.result())) return using_.result();
    IMemAllocator* allocator = OutputPin()->Allocator();
    if (!allocator) return kNoOutputAllocator;
    REFERENCE_TIME start = props.tStart, stop = props.tStop;
    IMediaSample* sample = nullptr;
    // Times are passed only where the input flags declare them valid. On success the sample comes
    // with one reference, which the caller of this method must release.
    HRESULT hr = allocator->GetBuffer(
        &sample, (props.dwSampleFlags & AM_SAMPLE_TIMEVALID) ? &start : nullptr,
        (props.dwSampleFlags & AM_SAMPLE_STOPVALID) ? &stop : nullptr, bufferFlags);
    if (FAILED(hr)) return hr;

    ComPtr<IMediaSample2> sample2;
    if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, sample2.putVoid())) && sample2) {
        AM_SAMPLE2_PROPERTIES outProps{};
        hr = sample2->GetProperties(kSamplePropertiesHeadBytes, reinterpret_cast<BYTE*>(&outProps));
        if (SUCCEEDED(hr)) {
            outProps.cbData = kSamplePropertiesTimesBytes;
            outProps.dwTypeSpecificFlags = props.dwTypeSpecificFlags;
            // The type-change flag is the output sample's own and the rest comes from the input.
            // An output with the type change set and an input with splice point and valid time
            // give all three; a type change on the input alone is dropped.
            outProps.dwSampleFlags = (outProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) |
                                     (props.dwSampleFlags & ~AM_SAMPLE_TYPECHANGED);
            outProps.tStart = props.tStart;
            outProps.tStop = props.tStop;
            sample2->SetProperties(kSamplePropertiesHeadBytes,
                                   reinterpret_cast<const BYTE*>(&outProps));
        }
    } else {
        // A sample without IMediaSample2 gets the same facts one by one through the older
        // interface.
        if (props.dwSampleFlags & AM_SAMPLE_TIMEVALID)
            sample->SetTime(&start, (props.dwSampleFlags & AM_SAMPLE_STOPVALID) ? &stop : nullptr);
        if (props.dwSampleFlags & AM_SAMPLE_SPLICEPOINT) sample->SetSyncPoint(1);
        if (props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) sample->SetDiscontinuity(1);
    }
    LONGLONG mediaStart = 0, mediaEnd = 0;
    if (SUCCEEDED(in->GetMediaTime(&mediaStart, &mediaEnd)))
        sample->SetMediaTime(&mediaStart, &mediaEnd);
    const HRESULT preroll = in->IsPreroll();
    // Any answer other than S_OK or S_FALSE is an error and leaves the output's preroll mark
    // alone.
    if (preroll == S_OK || preroll == S_FALSE) sample->SetPreroll(preroll == S_OK);
    *out = sample;
    return S_OK;
}

HRESULT EffectTransformCore::Receive(IMediaSample* sample) {
    // Called by the input pin with the receive lock held.
    if (InputPin()->SampleProps()->dwStreamId != AM_STREAM_MEDIA) {
        // Not a frame: passed on as it is.
        UsingOutputPin using_(OutputPin());
        if (FAILED(using_.result())) return using_.result();
        IMemInputPin* downstream = OutputPin()->InputPin();
        return downstream ? downstream->Receive(sample) : VFW_E_NOT_CONNECTED;
    }
    IMediaSample* out = nullptr;
    HRESULT hr = InitializeOutputSample(sample, &out);
    // This returns without an abort event, because getting a buffer also fails in ordinary
    // operation, for instance when the allocator is decommitted on stop.
    if (FAILED(hr)) return hr;

    UsingOutputPin using_(OutputPin());
    if (FAILED(using_.result())) {
        out->Release();
        AbortPlayback(using_.result());
        return using_.result();
    }
    hr = Transform(sample, out);
    if (FAILED(hr)) {
        // From here each exit has to release the output sample. Failures of the filter itself also
        // raise EC_ERRORABORT, so that the graph learns of them as well as the upstream caller.
        out->Release();
        AbortPlayback(hr);
        return hr;
    }
    IMemInputPin* downstream = OutputPin()->InputPin();
    if (!downstream) {
        out->Release();
        AbortPlayback(E_UNEXPECTED);
        return E_UNEXPECTED;
    }
    // The downstream answer, S_FALSE included, goes upstream unchanged.
    hr = downstream->Receive(out);
    // Our reference is dropped whatever the answer was; a downstream filter that keeps the sample
    // holds its own.
    out->Release();
    return hr;
}

// ---- stream calls ---------------------------------------------------------

HRESULT EffectTransformCore::EndOfStream() {
    CAutoLock lock(filterLock_);
    // Without pins there is nobody to inform, which counts as success. The three stream calls
    // below follow the same pattern.
    if (!output_) return S_OK;
    UsingOutputPin using_(OutputPin());
    if (FAILED(using_.result())) return using_.result();
    return OutputPin()->DeliverEndOfStream();
}

HRESULT EffectTransformCore::BeginFlush() {
    CAutoLock lock(filterLock_);
    if (!output_) return S_OK;
    UsingOutputPin using_(OutputPin());
    if (FAILED(using_.result())) return using_.result();
    return OutputPin()->DeliverBeginFlush();
}

HRESULT EffectTransformCore::EndFlush() {
    CAutoLock lock(filterLock_);
    if (!output_) return S_OK;
    UsingOutputPin using_(OutputPin());
    if (FAILED(using_.result())) return using_.result();
    return OutputPin()->DeliverEndFlush();
}

HRESULT EffectTransformCore::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CAutoLock lock(filterLock_);
    if (!output_) return S_OK;
    UsingOutputPin using_(OutputPin());
    if (FAILED(using_.result())) return using_.result();
    return OutputPin()->DeliverNewSegment(start, stop, rate);
}

// ---- state changes --------------------------------------------------------

HRESULT EffectTransformCore::Stop() {
    CAutoLock lock(filterLock_);
    // Set before anything else, so that a thread waiting to use the output pin is released and
    // does not hold up the stop. It stays set until Pause resets it.
    stopEvent_.Set();
    if (IsStopped()) return S_OK;
    if (input_ && InputPin()->IsConnected() && OutputPin()->IsConnected()) {
        // Comes before the receive lock is taken: the input pin must refuse new samples first, or
        // the wait below could be followed by more frames.
        InputPin()->Inactive();
        CAutoLock receive(receiveLock_);  // waits for the frame in progress
        // With the receive lock held no frame is using the output, so its allocator can be
        // decommitted and the effect's stream state released.
        OutputPin()->Inactive();
        if (SUCCEEDED(StopStreaming())) {
            SetState(State_Stopped);
            eosDelivered_ = false;
        }
        stopEvent_.Set();
    } else {
        // Without both connections there is no stream to wind down, and only the state changes.
        SetState(State_Stopped);
        eosDelivered_ = false;
    }
    return S_OK;
}

HRESULT EffectTransformCore::Pause() {
    CAutoLock lock(filterLock_);
    // Undoes the set in Stop; otherwise waits for the output pin would end at once during the new
    // run.
    stopEvent_.Reset();
    if (State() != State_Paused) {
        if (!input_ || !InputPin()->IsConnected()) {
            // With no input no data will ever come, so downstream is told the stream has ended
            // rather than left waiting. The flag keeps a repeated Pause from sending it again
            // until Stop clears it.
            if (output_ && !eosDelivered_) {
                UsingOutputPin using_(OutputPin());
                if (SUCCEEDED(using_.result())) OutputPin()->DeliverEndOfStream();
                eosDelivered_ = true;
            }
            SetState(State_Paused);
        } else {
            UsingOutputPin using_(OutputPin());
            if (SUCCEEDED(using_.result())) {
                // Nothing can be delivered without a downstream pin, so the filter pauses without
                // preparing the effect.
                if (!OutputPin()->IsConnected()) {
                    SetState(State_Paused);
                } else if (IsStopped()) {
                    // Only the step from stopped prepares the effect; pausing a running filter
                    // keeps its stream state. The receive lock keeps frames out meanwhile.
                    CAutoLock receive(receiveLock_);
                    StartStreaming();
                }
            }
        }
    }
    // Each pause starts with clean quality marks, so skips from an earlier run do not count in the
    // next.
    sampleSkipped_ = false;
    qualityChanged_ = false;
    // From the stopped state the base class also activates the pins, so this comes after the
    // effect has been prepared.
    return CBaseFilter::Pause();
}

}  // namespace zk
