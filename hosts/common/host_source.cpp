/*
 * Feeds a host's frames into a filter chain, with no thread of its own. SetMediaType stores the
 * type, layout and row order; on connection the pin sizes the source's allocator from that layout
 * and imposes it on the input pin. Deliver then obtains a sample over the host's memory or the
 * allocator's own, stamps it and pushes it downstream before returning. The layout must therefore
 * be set before connecting, and both halves depend on the same allocator.
 */
#include "hosts/common/host_source.h"

#include "core/frame_slices.h"

namespace zk::host {
namespace {
constexpr CLSID kHostSourceClsid = com::guid("6F3C1A20-5B7E-4E0B-9C41-2D8E7A1B0003");
}  // namespace

class HostSource::OutputPin final : public CSingleTypeOutputPin {
  public:
    OutputPin(HostSource* source, CCritSec* lock)
        : CSingleTypeOutputPin("host source output", source, lock, source->type_),
          source_(source) {}

    // The source's own allocator, whatever the input pin offers: its sample wraps
    // the host's frame. The frame is the host's, so the input pin may only read it.
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override {
        // The out pointer is cleared first, so a failure below leaves the caller with null.
        if (!allocator) return E_POINTER;
        *allocator = nullptr;
        ALLOCATOR_PROPERTIES props{};
        // The size is fixed before the input pin hears of the allocator; the final 1 in
        // NotifyAllocator declares the samples read-only.
        HRESULT hr = DecideBufferSize(source_->allocator_.get(), &props);
        if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(source_->allocator_.get(), 1);
        if (FAILED(hr)) return hr;
        *allocator = source_->allocator_.get();
        (*allocator)->AddRef();
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override {
        const size_t bytes = source_->layout_.bytes;
        // cbBuffer is a signed 32-bit LONG, so an empty layout or one above INT32_MAX is refused
        // before the cast.
        if (bytes == 0 || bytes > INT32_MAX) return VFW_E_SIZENOTSET;
        // One buffer will do: Deliver releases its sample before it returns.
        props->cBuffers = 1;
        props->cbBuffer = static_cast<LONG>(bytes);
        props->cbAlign = 1;
        props->cbPrefix = 0;
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(props, &actual);
    }

  private:
    HostSource* source_;
};

HostSource::HostSource()
    : CBaseFilter("host source", nullptr, &filterLock_, kHostSourceClsid),
      pin_(new OutputPin(this, &filterLock_)),
      allocator_(HostBufferAllocator::Create()) {}

HostSource::~HostSource() {
    // The source owns the pin through a raw pointer; GetPin lends it without adding a reference.
    delete pin_;
}

ComPtr<HostSource> HostSource::Create() {
    return ComPtr<HostSource>(new HostSource());
}

void HostSource::SetMediaType(const CMediaType& type, const FrameLayout& layout, RowOrder order) {
    CAutoLock lock(filterLock_);
    type_ = type;
    layout_ = layout;
    order_ = order;
}

CBasePin* HostSource::GetPin(int n) {
    return n == 0 ? pin_ : nullptr;
}

HRESULT HostSource::Deliver(ConstFrameView frame, int64_t index, SliceExecutor& copySlices) {
    const bool packed = isPacked(frame, layout_, order_);
    // The downstream pin takes the sample read-only, so the host's buffer is
    // never written through it.
    allocator_->setTarget(packed ? const_cast<uint8_t*>(frame.memoryStart()) : nullptr);
    IMediaSample* sample = nullptr;
    HRESULT hr = pin_->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    // The target is cleared even when no sample was obtained, so the frame's address does not
    // linger in the allocator after this call.
    allocator_->setTarget(nullptr);
    if (FAILED(hr)) return hr;
    if (!packed) {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        copyFrameSliced(frame, viewPacked(data, layout_, order_), copySlices);
    }
    // With the default duration of 400000, frame 2 runs from 800000 to 1200000, that is from 80 to
    // 120 ms.
    REFERENCE_TIME start = index * frameDuration_, stop = (index + 1) * frameDuration_;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(1);
    sample->SetDiscontinuity(index == 0);
    sample->SetActualDataLength(static_cast<LONG>(layout_.bytes));
    hr = pin_->Deliver(sample);
    // Released whether or not delivery succeeded; hr still holds the downstream answer.
    sample->Release();
    return hr;
}

}  // namespace zk::host
