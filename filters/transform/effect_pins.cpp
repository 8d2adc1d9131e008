/*
 * Connects the filter core to its neighbours in the graph through one input and one output pin.
 * Most pin calls ask the core first or inform it afterwards, and leave the standard part to the
 * base class; the order differs by call and matters. Frames enter at the input pin under the
 * receive lock and go to the core, which delivers them through the output pin. Seeking and quality
 * requests travel the other way, from the output pin towards the upstream filter.
 */
#include "filters/transform/effect_pins.h"

#include "filters/transform/effect_transform_core.h"

namespace zk {

// ---- EffectInputPin -------------------------------------------------------

EffectInputPin::EffectInputPin(EffectTransformCore* filter, HRESULT* phr)
    : CBaseInputPin("XForm In", filter, filter->FilterLock(), phr, u"XForm In"), core_(filter) {}

HRESULT EffectInputPin::QueryId(LPOLESTR* id) {
    if (!id) return E_POINTER;
    *id = taskCopy(u"In");
    return *id ? S_OK : E_OUTOFMEMORY;
}

HRESULT EffectInputPin::CheckMediaType(const CMediaType* type) {
    // Only S_OK lets the check go on; S_FALSE is handed back like a failure.
    const HRESULT hr = core_->CheckInputType(type);
    if (hr != S_OK) return hr;
    EffectOutputPin* out = core_->OutputPin();
    // With the output already connected, a new input type must also suit that connection.
    // CheckTransform decides this and may ask the downstream pin.
    if (out && out->IsConnected()) return core_->CheckTransform(type, &out->CurrentMediaType());
    return S_OK;
}

HRESULT EffectInputPin::SetMediaType(const CMediaType* type) {
    // The base pin records the type first, so the core takes over bit count and row order only
    // from a type the pin has accepted.
    const HRESULT hr = CBaseInputPin::SetMediaType(type);
    if (FAILED(hr)) return hr;
    return core_->SetMediaType(PINDIR_INPUT, type);
}

HRESULT EffectInputPin::CheckConnect(IPin* pin) {
    const HRESULT hr = core_->CheckConnect(PINDIR_INPUT, pin);
    if (FAILED(hr)) return hr;
    return CBaseInputPin::CheckConnect(pin);
}

HRESULT EffectInputPin::BreakConnect() {
    // The core goes first: it clears the frame geometry and also disconnects the output pin, whose
    // type depends on this input.
    const HRESULT hr = core_->BreakConnect(PINDIR_INPUT);
    if (FAILED(hr)) return hr;
    return CBaseInputPin::BreakConnect();
}

HRESULT EffectInputPin::CompleteConnect(IPin* receivePin) {
    // The core sets the frame geometry here, before the base class completes the connection.
    const HRESULT hr = core_->CompleteConnect(PINDIR_INPUT, receivePin);
    if (FAILED(hr)) return hr;
    return CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT EffectInputPin::CheckStreaming() {
    EffectOutputPin* out = core_->OutputPin();
    if (!out || !out->IsConnected()) return VFW_E_NOT_CONNECTED;
    return CBaseInputPin::CheckStreaming();
}

HRESULT EffectInputPin::Receive(IMediaSample* sample) {
    // Held for the whole frame, downstream delivery included. Stop takes the same lock to wait
    // until the frame in progress is done.
    CAutoLock lock(*core_->ReceiveLock());
    // The base call checks the streaming state and fills the sample properties that the core reads
    // through SampleProps. Any answer but S_OK, such as S_FALSE during a flush, goes back without
    // the core seeing the sample.
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr == S_OK) hr = core_->Receive(sample);
    return hr;
}

HRESULT EffectInputPin::EndOfStream() {
    HRESULT hr;
    {
        CAutoLock lock(*lock_);
        hr = CheckStreaming();
    }
    // During a flush CheckStreaming answers S_FALSE, which is returned here, and no end of stream
    // goes downstream.
    return hr == S_OK ? core_->EndOfStream() : hr;
}

HRESULT EffectInputPin::BeginFlush() {
    CAutoLock lock(*lock_);
    EffectOutputPin* out = core_->OutputPin();
    if (!IsConnected() || !out || !out->IsConnected()) return VFW_E_NOT_CONNECTED;
    // This pin starts to refuse samples before the flush is passed on, so no new frame follows the
    // flush downstream.
    const HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr)) return hr;
    return core_->BeginFlush();
}

HRESULT EffectInputPin::EndFlush() {
    CAutoLock lock(*lock_);
    EffectOutputPin* out = core_->OutputPin();
    if (!IsConnected() || !out || !out->IsConnected()) return VFW_E_NOT_CONNECTED;
    // The reverse order of BeginFlush: downstream leaves the flush before this pin accepts samples
    // again.
    const HRESULT hr = core_->EndFlush();
    if (FAILED(hr)) return hr;
    return CBaseInputPin::EndFlush();
}

HRESULT EffectInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBaseInputPin::NewSegment(start, stop, rate);
    return core_->NewSegment(start, stop, rate);
}

// ---- EffectOutputPin ------------------------------------------------------

EffectOutputPin::EffectOutputPin(EffectTransformCore* filter, HRESULT* phr)
    : CDynamicOutputPin("XForm Out", filter, filter->FilterLock(), phr, u"XForm Out"),
      core_(filter) {}

EffectOutputPin::~EffectOutputPin() {
    // Drops the reference taken in ensurePassThrough. The pointer is null if nobody asked this pin
    // for seeking.
    if (passThrough_) passThrough_->Release();
}

HRESULT EffectOutputPin::ensurePassThrough() {
    // Keeps two threads that ask at the same time from creating two pass-through objects.
    std::lock_guard lock(passThroughMutex_);
    if (passThrough_) return S_OK;
    HRESULT hr = S_OK;
    try {
        // Aggregated by this pin; a transform's pass-through is not a renderer's.
        auto* object = new CPosPassThru("seeking pass-through", static_cast<IPin*>(this), &hr,
                                        static_cast<IPin*>(core_->InputPin()), false);
        if (FAILED(hr)) {
            // No reference has been taken yet, so the object is deleted directly rather than
            // released.
            delete object;
            return hr;
        }
        // The non-delegating unknown counts on the object itself. A reference through any other
        // interface would count on the pin, its outer object, and the pin would then keep itself
        // alive.
        passThrough_ = object->NonDelegatingUnknown();
        passThrough_->AddRef();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT EffectOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
        const HRESULT hr = ensurePassThrough();
        if (FAILED(hr)) return hr;
        // The pin answers IMediaSeeking itself and forwards each call, while IMediaPosition below
        // comes straight from the pass-through. Creating the object first matters, because the
        // forwarded calls return E_NOTIMPL without it.
        if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
        return passThrough_->QueryInterface(riid, ppv);
    }
    if (riid == IID_IAMVideoCompression) return core_->QueryInterface(riid, ppv);
    return CDynamicOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT EffectOutputPin::CheckMediaType(const CMediaType* type) {
    EffectInputPin* in = core_->InputPin();
    // The output type is derived from the input type, so no type is acceptable until the input is
    // connected.
    if (!in || !in->IsConnected()) return E_INVALIDARG;
    return core_->CheckTransform(&in->CurrentMediaType(), type);
}

HRESULT EffectOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
    return core_->DecideBufferSize(allocator, props);
}

HRESULT EffectOutputPin::SetMediaType(const CMediaType* type) {
    const HRESULT hr = CDynamicOutputPin::SetMediaType(type);
    if (FAILED(hr)) return hr;
    return core_->SetMediaType(PINDIR_OUTPUT, type);
}

HRESULT EffectOutputPin::CheckConnect(IPin* pin) {
    EffectInputPin* in = core_->InputPin();
    // Enforces the connection order: input first, then output.
    if (!in || !in->IsConnected()) return E_UNEXPECTED;
    const HRESULT hr = core_->CheckConnect(PINDIR_OUTPUT, pin);
    if (FAILED(hr)) return hr;
    return CDynamicOutputPin::CheckConnect(pin);
}

HRESULT EffectOutputPin::BreakConnect() {
    const HRESULT hr = core_->BreakConnect(PINDIR_OUTPUT);
    if (FAILED(hr)) return hr;
    return CDynamicOutputPin::BreakConnect();
}

HRESULT EffectOutputPin::CompleteConnect(IPin* receivePin) {
    const HRESULT hr = core_->CompleteConnect(PINDIR_OUTPUT, receivePin);
    if (FAILED(hr)) return hr;
    return CDynamicOutputPin::CompleteConnect(receivePin);
}

HRESULT EffectOutputPin::GetMediaType(int position, CMediaType* type) {
    EffectInputPin* in = core_->InputPin();
    // Without an input the type list is empty, which is reported as its end and not as an error.
    if (!in || !in->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    return core_->GetMediaType(position, type);
}

HRESULT EffectOutputPin::Notify(IBaseFilter*, Quality q) {
    const HRESULT hr = core_->AlterQuality(q);
    // S_FALSE from the core means the message was not handled; any other answer ends the matter
    // here.
    if (hr != S_FALSE) return hr;
    // Passed on: to the input pin's quality sink if one was set, else upstream.
    EffectInputPin* in = core_->InputPin();
    if (!in) return VFW_E_NOT_FOUND;
    IBaseFilter* self = static_cast<IBaseFilter*>(core_);
    if (IQualityControl* sink = in->QualitySink()) return sink->Notify(self, q);
    IPin* upstream = in->GetConnected();
    ComPtr<IQualityControl> sink;
    if (!upstream || FAILED(upstream->QueryInterface(IID_IQualityControl, sink.putVoid())) || !sink)
        return VFW_E_NOT_FOUND;
    return sink->Notify(self, q);
}

HRESULT EffectOutputPin::GetCapabilities(DWORD* caps) {
    // This and the seeking methods below go through forward, which holds the mutex only while it
    // fetches the interface and makes the call outside it. The lambdas may capture the arguments
    // by reference because forward runs them before it returns. Without a pass-through the caller
    // gets E_NOTIMPL and the output arguments stay untouched.
    return forward([&](IMediaSeeking* s) { return s->GetCapabilities(caps); });
}
HRESULT EffectOutputPin::CheckCapabilities(DWORD* caps) {
    return forward([&](IMediaSeeking* s) { return s->CheckCapabilities(caps); });
}
HRESULT EffectOutputPin::IsFormatSupported(const GUID* format) {
    return forward([&](IMediaSeeking* s) { return s->IsFormatSupported(format); });
}
HRESULT EffectOutputPin::QueryPreferredFormat(GUID* format) {
    return forward([&](IMediaSeeking* s) { return s->QueryPreferredFormat(format); });
}
HRESULT EffectOutputPin::GetTimeFormat(GUID* format) {
    return forward([&](IMediaSeeking* s) { return s->GetTimeFormat(format); });
}
HRESULT EffectOutputPin::IsUsingTimeFormat(const GUID* format) {
    return forward([&](IMediaSeeking* s) { return s->IsUsingTimeFormat(format); });
}
HRESULT EffectOutputPin::SetTimeFormat(const GUID* format) {
    return forward([&](IMediaSeeking* s) { return s->SetTimeFormat(format); });
}
HRESULT EffectOutputPin::GetDuration(LONGLONG* duration) {
    return forward([&](IMediaSeeking* s) { return s->GetDuration(duration); });
}
HRESULT EffectOutputPin::GetStopPosition(LONGLONG* stop) {
    return forward([&](IMediaSeeking* s) { return s->GetStopPosition(stop); });
}
HRESULT EffectOutputPin::GetCurrentPosition(LONGLONG* current) {
    return forward([&](IMediaSeeking* s) { return s->GetCurrentPosition(current); });
}
HRESULT EffectOutputPin::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                           LONGLONG source, const GUID* sourceFormat) {
    return forward([&](IMediaSeeking* s) {
        return s->ConvertTimeFormat(target, targetFormat, source, sourceFormat);
    });
}
HRESULT EffectOutputPin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                      DWORD stopFlags) {
    // The position pointers are passed on unchanged, so values written back by the upstream filter
    // reach the caller directly.
    return forward(
        [&](IMediaSeeking* s) { return s->SetPositions(current, currentFlags, stop, stopFlags); });
}
HRESULT EffectOutputPin::GetPositions(LONGLONG* current, LONGLONG* stop) {
    return forward([&](IMediaSeeking* s) { return s->GetPositions(current, stop); });
}
HRESULT EffectOutputPin::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    return forward([&](IMediaSeeking* s) { return s->GetAvailable(earliest, latest); });
}
HRESULT EffectOutputPin::SetRate(double rate) {
    return forward([&](IMediaSeeking* s) { return s->SetRate(rate); });
}
HRESULT EffectOutputPin::GetRate(double* rate) {
    return forward([&](IMediaSeeking* s) { return s->GetRate(rate); });
}
HRESULT EffectOutputPin::GetPreroll(LONGLONG* preroll) {
    return forward([&](IMediaSeeking* s) { return s->GetPreroll(preroll); });
}

}  // namespace zk
