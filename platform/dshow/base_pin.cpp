/*
 * Negotiates pin connections, settles the allocator both ends share, and moves samples and stream
 * control downstream. Connect picks candidate types and hands them to AttemptConnection, which
 * calls the peer's ReceiveConnection; an output pin then decides the allocator in CompleteConnect
 * and tells the peer. While streaming, a sample goes from GetDeliveryBuffer through Deliver into
 * the peer's Receive, where CheckStreaming gates it. Connect, ReceiveConnection and Disconnect
 * refuse unless the filter is stopped, and a failed attempt is rolled back through BreakConnect. A
 * dynamic output pin adds a counted gate that can hold streaming calls back.
 */
#include "platform/dshow/base_pin.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/dshow/allocator.h"

namespace {

// A snapshot of a pin's preferred media types.
class MediaTypeEnumerator final : public CUnknown, public IEnumMediaTypes {
  public:
    // The enumerator owns its copies of the types and keeps no pointer to the pin, so later
    // changes to the pin do not show in an enumeration already under way.
    MediaTypeEnumerator(std::vector<CMediaType> types, size_t position)
        : CUnknown("media type enumerator"), types_(std::move(types)), position_(position) {}
    ZK_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IEnumMediaTypes)
            return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    // The caller owns each returned type and frees it with DeleteMediaType. With three types,
    // position 2 and a count of 2, one type is stored, `fetched` is 1 and the result is S_FALSE.
    HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
        if (!types) return E_POINTER;
        ULONG n = 0;
        while (n < count && position_ < types_.size()) {
            AM_MEDIA_TYPE* copy = CreateMediaType(&types_[position_]);
            if (!copy) break;
            // The position advances only once the copy exists, so a type that could not be
            // allocated is offered again by the next call.
            ++position_;
            types[n++] = copy;
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    // Clamps at the end. S_OK means a type is still left to read: with three types, skipping 2
    // from position 0 gives S_OK, and skipping 2 from position 1 gives S_FALSE.
    HRESULT Skip(ULONG count) override {
        position_ = std::min(types_.size(), position_ + count);
        return position_ < types_.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        position_ = 0;
        return S_OK;
    }
    // The copy starts at the current position and moves independently from then on.
    HRESULT Clone(IEnumMediaTypes** copy) override {
        if (!copy) return E_POINTER;
        auto* e = new MediaTypeEnumerator(types_, position_);
        return GetInterface(static_cast<IEnumMediaTypes*>(e), reinterpret_cast<void**>(copy));
    }

  private:
    std::vector<CMediaType> types_;
    size_t position_;
};

// True when `type` fits the partially specified `pattern` (null GUIDs match anything).
bool fitsPattern(const AM_MEDIA_TYPE& type, const CMediaType* pattern) {
    if (!pattern) return true;
    const auto fits = [](const GUID& want, const GUID& have) {
        return want == GUID_NULL || want == have;
    };
    // Only the three GUIDs are compared, not the format block. A pattern with just a major type
    // therefore fits every subtype and format of that major type.
    return fits(pattern->majortype, type.majortype) && fits(pattern->subtype, type.subtype) &&
           fits(pattern->formattype, type.formattype);
}

}  // namespace

// ---- CBasePin -------------------------------------------------------------

CBasePin::CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT*,
                   const OLECHAR* pinName, PIN_DIRECTION dir)
    : CUnknown(objectName, filter->GetOwner()),
      filter_(filter),
      lock_(lock),
      name_(pinName ? pinName : u""),
      dir_(dir) {}

// Gives back the reference still held when the pin dies connected. BreakConnect is not run from
// here, because the derived parts of the pin have already been destroyed.
CBasePin::~CBasePin() {
    if (IPin* peer = connected_.exchange(nullptr)) peer->Release();
}

// IUnknown is answered with this pin's own IPin, not with the filter, even though the pin's
// references are counted on the filter.
HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IPin || riid == IID_IUnknown)
        return GetInterface(static_cast<IPin*>(this), ppv);
    if (riid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return E_NOINTERFACE;
}

// Holds one reference on the peer for as long as it is stored. The new pin is referenced before
// the old one is released, so storing the same pin again cannot drop its last reference in
// between.
void CBasePin::setConnected(IPin* pin) {
    if (pin) pin->AddRef();
    if (IPin* old = connected_.exchange(pin, std::memory_order_acq_rel)) old->Release();
}

HRESULT CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    if (!receivePin) return E_POINTER;
    // The lock is held for the whole negotiation, including the calls into the receiving pin, so
    // the connection cannot be changed through another locked call meanwhile.
    CAutoLock lock(*lock_);
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    // Copying a media type allocates its format block and may throw; callers of this interface
    // expect a result code instead.
    try {
        if (type) {
            const CMediaType mt(*type);
            return AgreeMediaType(receivePin, &mt);
        }
        return AgreeMediaType(receivePin, nullptr);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* type) {
    // A complete type gets exactly one attempt and no enumeration. A null or partial type goes on
    // to the search below, where it serves as the pattern.
    if (type && !type->IsPartiallySpecified()) return AttemptConnection(receivePin, type);
    // The receiving pin's preferences first, then ours.
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int round = 0; round < 2; ++round) {
        ComPtr<IEnumMediaTypes> types;
        const HRESULT hr =
            round == 0 ? receivePin->EnumMediaTypes(types.put()) : EnumMediaTypes(types.put());
        // A pin that cannot enumerate its types does not end the search; the other side's list
        // still gets its turn.
        if (FAILED(hr) || !types) continue;
        const HRESULT tried = TryMediaTypes(receivePin, type, types.get());
        if (SUCCEEDED(tried)) return S_OK;
        // Keeps the more telling error. If the receiver's types failed with E_OUTOFMEMORY and none
        // of ours fits the pattern, the caller sees E_OUTOFMEMORY rather than
        // VFW_E_NO_ACCEPTABLE_TYPES.
        if (tried != VFW_E_NO_ACCEPTABLE_TYPES) last = tried;
    }
    return last;
}

// Stops at the first type that connects. Otherwise it returns the error of the last attempt, or
// VFW_E_NO_ACCEPTABLE_TYPES when no type fitted and nothing was attempted.
HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* pattern,
                                IEnumMediaTypes* types) {
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* next = nullptr;
        ULONG fetched = 0;
        if (types->Next(1, &next, &fetched) != S_OK || fetched != 1) return last;
        if (fitsPattern(*next, pattern)) {
            const CMediaType mt(*next);
            // The enumerated type belongs to this loop, so it is freed as soon as the local copy
            // exists and before the attempt can return.
            DeleteMediaType(next);
            const HRESULT hr = AttemptConnection(receivePin, &mt);
            if (SUCCEEDED(hr)) return S_OK;
            // Any failure, not just a refused type, moves on to the next candidate, since each
            // attempt leaves the pin unconnected again.
            last = hr;
        } else {
            DeleteMediaType(next);
        }
    }
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
    // Checked anew for each attempt, because BreakConnect after a failed one drops what
    // CheckConnect gathered, such as the output pin's `inputPin_`.
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(type);
    // Success codes other than S_OK also mean refusal. They are turned into an error here, or
    // callers testing with SUCCEEDED would take the pin for connected.
    if (hr != S_OK) {
        BreakConnect();
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The peer and the type are recorded before ReceiveConnection, so the receiving pin can
    // already query this one while it decides.
    setConnected(receivePin);
    hr = SetMediaType(type);
    if (SUCCEEDED(hr)) hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), type);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(receivePin);
        if (SUCCEEDED(hr)) return S_OK;
        // The receiver has already accepted and considers itself connected, so it must be told to
        // let go before this side rolls back.
        receivePin->Disconnect();
    }
    // Undoes the steps above so that the next candidate type starts from an unconnected pin with
    // no media type.
    setConnected(nullptr);
    BreakConnect();
    mt_ = CMediaType();
    return hr;
}

// The receiving half of AttemptConnection, run under this pin's own lock. An input pin's allocator
// is not settled yet on return; the output pin announces it afterwards through NotifyAllocator.
HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (!connector || !type) return E_POINTER;
    CAutoLock lock(*lock_);
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    try {
        const CMediaType mt(*type);
        hr = CheckMediaType(&mt);
        if (hr != S_OK) {
            BreakConnect();
            return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
        }
        setConnected(connector);
        hr = SetMediaType(&mt);
        if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
    } catch (const std::bad_alloc&) {
        // Falls through to the common rollback, because the exception may come after the peer was
        // stored.
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        setConnected(nullptr);
        BreakConnect();
        mt_ = CMediaType();
    }
    return hr;
}

// Releases this side only; the peer keeps its own record of the connection until its Disconnect is
// called.
HRESULT CBasePin::Disconnect() {
    CAutoLock lock(*lock_);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

HRESULT CBasePin::DisconnectInternal() {
    // Not an error: S_FALSE tells the caller there was nothing to disconnect.
    if (!IsConnected()) return S_FALSE;
    // BreakConnect runs while the peer is still recorded, so an override can use GetConnected. If
    // it fails, the pin stays connected with its type unchanged.
    const HRESULT hr = BreakConnect();
    if (FAILED(hr)) return hr;
    setConnected(nullptr);
    mt_ = CMediaType();
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    *pin = nullptr;
    IPin* peer = GetConnected();
    if (!peer) return VFW_E_NOT_CONNECTED;
    // The caller gets its own reference and must release it, unlike with GetConnected.
    peer->AddRef();
    *pin = peer;
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    CAutoLock lock(*lock_);
    if (!IsConnected()) {
        *type = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    // Makes a full copy including the format block, which the caller must free. The lock keeps the
    // type from being replaced by a connect or disconnect during the copy.
    return CopyMediaType(type, &mt_);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = filter_;
    // The reference goes to the caller, who must release `pFilter`.
    filter_->AddRef();
    info->dir = dir_;
    copyName(info->achName, MAX_PIN_NAME, name_);
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* dir) {
    if (!dir) return E_POINTER;
    *dir = dir_;
    return S_OK;
}

HRESULT CBasePin::QueryId(LPOLESTR* id) {
    if (!id) return E_POINTER;
    *id = taskCopy(name_);
    return *id ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    try {
        const CMediaType mt(*type);
        const HRESULT hr = CheckMediaType(&mt);
        // Errors pass through unchanged, while any success code other than S_OK becomes S_FALSE,
        // so S_OK is the sole sign of acceptance.
        return SUCCEEDED(hr) && hr != S_OK ? S_FALSE : hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types) return E_POINTER;
    std::vector<CMediaType> list;
    try {
        for (int i = 0;; ++i) {
            CMediaType mt;
            // Anything but S_OK ends the list, errors included, so a pin that fails at position 2
            // still offers its types 0 and 1. The base GetMediaType yields an empty list.
            if (GetMediaType(i, &mt) != S_OK) break;
            list.push_back(mt);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    auto* e = new MediaTypeEnumerator(std::move(list), 0);
    return GetInterface(static_cast<IEnumMediaTypes*>(e), reinterpret_cast<void**>(types));
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    segmentStart_ = start;
    segmentStop_ = stop;
    segmentRate_ = rate;
    return S_OK;
}

HRESULT CBasePin::Notify(IBaseFilter*, Quality) {
    return E_NOTIMPL;
}

HRESULT CBasePin::SetSink(IQualityControl* sink) {
    // No reference is taken, so the sink must outlive its use by this pin.
    qualitySink_ = sink;
    return S_OK;
}

// Reports lack of memory as a code rather than an exception, so that AttemptConnection reaches its
// rollback instead of being left halfway with the peer already stored.
HRESULT CBasePin::SetMediaType(const CMediaType* type) {
    try {
        mt_ = *type;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CBasePin::CheckConnect(IPin* pin) {
    PIN_DIRECTION dir;
    const HRESULT hr = pin->QueryDirection(&dir);
    if (FAILED(hr)) return hr;
    // A connection needs one input and one output, so a pin of the same direction is refused.
    return dir == dir_ ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::GetMediaType(int position, CMediaType*) {
    // VFW_S_NO_MORE_ITEMS is a success code, so callers must compare with S_OK instead of using
    // SUCCEEDED.
    return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

// ---- CBaseInputPin --------------------------------------------------------

CBaseInputPin::CBaseInputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock,
                             HRESULT* phr, const OLECHAR* pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() = default;

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator) return E_POINTER;
    CAutoLock lock(*lock_);
    // Created on first request and then kept, so repeated calls offer the same allocator until
    // NotifyAllocator replaces it or BreakConnect drops it.
    if (!allocator_) allocator_ = CMemAllocator::Create();
    *allocator = allocator_.get();
    (*allocator)->AddRef();
    return S_OK;
}

// Takes the output pin's final choice, which may be the allocator GetAllocator offered or a
// different one.
HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
    if (!allocator) return E_POINTER;
    CAutoLock lock(*lock_);
    allocator_ = ComPtr<IMemAllocator>(allocator);
    readOnly_ = readOnly != 0;
    return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) {
    // No demands of its own: the output pin's DecideAllocator ignores this result and works from
    // zeroed properties with an alignment of 1.
    return E_NOTIMPL;
}

// The order decides which answer wins: a flushing pin returns S_FALSE even if its filter is
// stopped. As S_FALSE counts as success, callers must test for S_OK exactly.
HRESULT CBaseInputPin::CheckStreaming() {
    if (!IsConnected()) return VFW_E_NOT_CONNECTED;
    if (IsFlushing()) return S_FALSE;
    if (IsStopped()) return VFW_E_WRONG_STATE;
    if (runtimeError_.load(std::memory_order_acquire)) return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

// Once this returns S_OK, SampleProps describes the sample, whichever of the two routes below
// filled it in.
HRESULT CBaseInputPin::Receive(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    ComPtr<IMediaSample2> sample2;
    // A sample that offers IMediaSample2 fills the whole record in one call.
    if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, sample2.putVoid())) && sample2) {
        const HRESULT got =
            sample2->GetProperties(sizeof sampleProps_, reinterpret_cast<BYTE*>(&sampleProps_));
        if (FAILED(got)) return got;
    } else {
        // A sample without the property record: gather the same facts one by one.
        AM_SAMPLE2_PROPERTIES& p = sampleProps_;
        // Clears what the previous sample left, since the flags below are only ever added.
        p = AM_SAMPLE2_PROPERTIES{};
        p.cbData = sizeof p;
        const HRESULT times = sample->GetTime(&p.tStart, &p.tStop);
        if (SUCCEEDED(times)) {
            p.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
            // GetTime may succeed with another code when the sample has a start time but no stop
            // time; then just AM_SAMPLE_TIMEVALID is set and the stop time must not be used.
            if (times == S_OK) p.dwSampleFlags |= AM_SAMPLE_STOPVALID;
        }
        if (sample->IsSyncPoint() == S_OK) p.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
        if (sample->IsPreroll() == S_OK) p.dwSampleFlags |= AM_SAMPLE_PREROLL;
        if (sample->IsDiscontinuity() == S_OK) p.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
        AM_MEDIA_TYPE* changed = nullptr;
        if (sample->GetMediaType(&changed) == S_OK && changed) {
            p.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
            DeleteMediaType(changed);  // the type itself is looked at below
        }
        p.lActual = sample->GetActualDataLength();
        sample->GetPointer(&p.pbBuffer);
        p.cbBuffer = sample->GetSize();
        p.dwStreamId = AM_STREAM_MEDIA;
    }
    // A changed type must be one this pin accepts; else the stream cannot go on.
    if (sampleProps_.dwSampleFlags & AM_SAMPLE_TYPECHANGED) {
        AM_MEDIA_TYPE* changed = nullptr;
        if (sample->GetMediaType(&changed) == S_OK && changed) {
            HRESULT accepted;
            try {
                const CMediaType mt(*changed);
                // The new type is only checked. `mt_` keeps the type agreed at connection, so a
                // pin that wants to switch must do so itself.
                accepted = CheckMediaType(&mt);
            } catch (const std::bad_alloc&) {
                accepted = E_OUTOFMEMORY;
            }
            DeleteMediaType(changed);
            if (accepted != S_OK) {
                // The error sticks: later samples fail in CheckStreaming with VFW_E_RUNTIME_ERROR
                // until EndFlush or Inactive clears it.
                setRuntimeError(true);
                filter_->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
                return VFW_E_INVALIDMEDIATYPE;
            }
        }
    }
    return S_OK;
}

// Stops at the first result that is not S_OK, including the S_FALSE of a flush. If the third of
// five samples is refused, `processed` is 2 and that sample's result is returned. A count of zero
// gives S_OK.
HRESULT CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
    if (!samples || !processed) return E_POINTER;
    HRESULT hr = S_OK;
    *processed = 0;
    while (*processed < count) {
        hr = Receive(samples[*processed]);
        if (hr != S_OK) break;
        ++*processed;
    }
    return hr;
}

HRESULT CBaseInputPin::BeginFlush() {
    // No lock is taken; the atomic flag turns away samples that reach CheckStreaming from now on,
    // but does not interrupt one already past it.
    flushing_.store(true, std::memory_order_release);
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush() {
    flushing_.store(false, std::memory_order_release);
    // A flush also ends an earlier stream error, so samples can be received again without stopping
    // the filter.
    setRuntimeError(false);
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
    if (allocator_) {
        // Others may still hold references to the allocator, so releasing ours alone would leave
        // it committed.
        allocator_->Decommit();
        allocator_.reset();
    }
    return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
    setRuntimeError(false);
    // The allocator is decommitted but kept, because the connection outlasts a stop. This class
    // does not commit it again itself; an output pin does so in Active.
    if (allocator_) allocator_->Decommit();
    return S_OK;
}

// ---- CBaseOutputPin -------------------------------------------------------

CBaseOutputPin::CBaseOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock,
                               HRESULT* phr, const OLECHAR* pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() = default;

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
    const HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr)) return hr;
    ComPtr<IMemInputPin> input;
    if (FAILED(pin->QueryInterface(IID_IMemInputPin, input.putVoid())) || !input)
        return E_NOINTERFACE;
    // Kept for CompleteConnect and Deliver. BreakConnect clears it again, which is why a failed
    // attempt has to end there.
    inputPin_ = std::move(input);
    return S_OK;
}

// Runs after the receiver has accepted the type. `allocator_` is set only when both sides agreed
// on one, and a failure makes AttemptConnection disconnect the receiver.
HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
    if (!inputPin_) return E_UNEXPECTED;
    ComPtr<IMemAllocator> allocator;
    const HRESULT hr = DecideAllocator(inputPin_.get(), allocator.put());
    if (FAILED(hr)) return hr;
    allocator_ = std::move(allocator);
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
    if (allocator_) {
        allocator_->Decommit();
        allocator_.reset();
    }
    inputPin_.reset();
    return S_OK;
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    if (!allocator) return E_POINTER;
    *allocator = nullptr;
    ALLOCATOR_PROPERTIES props{};
    // The result is ignored on purpose: a pin without requirements leaves the zeroed values in
    // place, and only a zero alignment needs correcting.
    pin->GetAllocatorRequirements(&props);
    if (props.cbAlign == 0) props.cbAlign = 1;

    ComPtr<IMemAllocator> candidate;
    HRESULT hr = pin->GetAllocator(candidate.put());
    if (SUCCEEDED(hr) && candidate) {
        // Each candidate gets a fresh copy of the requirements, as DecideBufferSize may change the
        // request and a failed first try must not affect the second.
        ALLOCATOR_PROPERTIES request = props;
        hr = DecideBufferSize(candidate.get(), &request);
        // The zero says that the buffers are not read-only. A refusal here, like one from
        // DecideBufferSize, leads to the fallback below.
        if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(candidate.get(), 0);
        if (SUCCEEDED(hr)) {
            *allocator = candidate.detach();
            return S_OK;
        }
    }
    // Nothing is left to try after our own allocator, so its error is what the caller sees.
    candidate = CMemAllocator::Create();
    ALLOCATOR_PROPERTIES request = props;
    hr = DecideBufferSize(candidate.get(), &request);
    if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(candidate.get(), 0);
    if (FAILED(hr)) return hr;
    *allocator = candidate.detach();
    return S_OK;
}

// Buffers can be handed out only from a committed allocator, so this has to happen before
// streaming starts. A pin without one, such as an unconnected pin, reports VFW_E_NO_ALLOCATOR.
HRESULT CBaseOutputPin::Active() {
    if (!allocator_) return VFW_E_NO_ALLOCATOR;
    return allocator_->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
    if (!allocator_) return VFW_E_NO_ALLOCATOR;
    // Decommitting also ends a GetBuffer call that is waiting for a free buffer, so a streaming
    // thread is not left stuck when the filter stops.
    return allocator_->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                          REFERENCE_TIME* stop, DWORD flags) {
    if (!allocator_) return VFW_E_NO_ALLOCATOR;
    return allocator_->GetBuffer(sample, start, stop, flags);
}

// The downstream result is passed on as it is. S_FALSE from a flushing input pin is not a failure,
// but it tells the caller to stop sending.
HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
    if (!inputPin_) return VFW_E_NOT_CONNECTED;
    return inputPin_->Receive(sample);
}

// Stream control goes to the peer's IPin, whereas samples go through its IMemInputPin.
HRESULT CBaseOutputPin::DeliverEndOfStream() {
    IPin* peer = GetConnected();
    return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    IPin* peer = GetConnected();
    return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    IPin* peer = GetConnected();
    return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    IPin* peer = GetConnected();
    return peer ? peer->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

// ---- CDynamicOutputPin ----------------------------------------------------

CDynamicOutputPin::CDynamicOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock,
                                     HRESULT* phr, const OLECHAR* pinName)
    : CBaseOutputPin(objectName, filter, lock, phr, pinName) {}

HRESULT CDynamicOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IPinFlowControl) return GetInterface(static_cast<IPinFlowControl*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

// Blocks or unblocks the gate that StartUsingOutputPin passes. Without the block flag it unblocks,
// and any other flag is refused.
HRESULT CDynamicOutputPin::Block(DWORD flags, ManualResetEvent* event) {
    if (flags & ~AM_PIN_FLOW_CONTROL_BLOCK) return E_INVALIDARG;
    std::unique_lock lock(flowMutex_);
    if (!(flags & AM_PIN_FLOW_CONTROL_BLOCK)) {
        blocked_ = false;
        blockedEvent_ = nullptr;
        // Wakes both the streaming calls held in StartUsingOutputPin and a synchronous Block still
        // waiting for users to leave.
        flowChanged_.notify_all();
        return S_OK;
    }
    blocked_ = true;
    if (event) {
        // With an event the call returns at once. If one streaming call is inside, the event is
        // stored and StopUsingOutputPin sets it when the count falls from 1 to 0, so it must stay
        // alive until then.
        if (users_ == 0)
            event->Set();
        else
            blockedEvent_ = event;
        return S_OK;
    }
    // Synchronous block: returns once the streaming call in progress has left.
    flowChanged_.wait(lock, [&] { return users_ == 0 || !blocked_; });
    return S_OK;
}

// The test of `blocked_` and the count happen under one mutex, so Block cannot see zero users
// while a caller is slipping through.
HRESULT CDynamicOutputPin::StartUsingOutputPin() {
    std::unique_lock lock(flowMutex_);
    while (blocked_) {
        ManualResetEvent* stop = stopEvent_.load(std::memory_order_acquire);
        // Looked at only while blocked: an open pin is entered even if the stop event is set. On
        // this return the user was not counted, so StopUsingOutputPin must not be called.
        if (stop && stop->IsSet()) return VFW_E_STATE_CHANGED;
        // The stop event has no way to wake this wait, so look at it often.
        flowChanged_.wait_for(lock, std::chrono::milliseconds(2));
    }
    ++users_;
    return S_OK;
}

void CDynamicOutputPin::StopUsingOutputPin() {
    std::lock_guard lock(flowMutex_);
    // Only the last user to leave signals. With two users inside, the first call just lowers the
    // count to 1, and a call with no users changes nothing.
    if (users_ > 0 && --users_ == 0) {
        if (blockedEvent_) {
            blockedEvent_->Set();
            blockedEvent_ = nullptr;
        }
        flowChanged_.notify_all();
    }
}

// Both pointers are borrowed and must outlive their use here. Without a stop event, a caller held
// at the gate gets out only by an unblock.
void CDynamicOutputPin::SetConfigInfo(IGraphConfig* config, ManualResetEvent* stopEvent) {
    std::lock_guard lock(flowMutex_);
    graphConfig_ = config;
    stopEvent_.store(stopEvent, std::memory_order_release);
}

bool CDynamicOutputPin::IsBlocked() const {
    // The answer may be out of date once the mutex is released; to rely on the pin staying usable,
    // call StartUsingOutputPin.
    std::lock_guard lock(flowMutex_);
    return blocked_;
}
