/*
 * Takes video samples on a single input pin and hands them to a host callback on the delivering
 * thread. A sample passes the base class's own Receive, is counted, and then the callback's answer
 * becomes the pin's answer upstream. Consumer changes and deliveries share receiveLock_, while the
 * media type check and the offered allocator are set under filterLock_. End of stream is counted
 * and reported as EC_COMPLETE.
 */
#include "platform/dshow/frame_sink.h"

namespace {
constexpr CLSID kFrameSinkClsid = zk::com::guid("6F3C1A20-5B7E-4E0B-9C41-2D8E7A1B0002");

HRESULT defaultCheck(const CMediaType& type) {
    if (type.majortype != MEDIATYPE_Video) return VFW_E_TYPE_NOT_ACCEPTED;
    return videoInfoOf(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}
}  // namespace

class CFrameSink::InputPin final : public CBaseInputPin {
  public:
    InputPin(CFrameSink* sink, CCritSec* lock)
        : CBaseInputPin("frame sink input", sink, lock, nullptr, u"In"), sink_(sink) {}

    HRESULT CheckMediaType(const CMediaType* type) override {
        return sink_->check_ ? sink_->check_(*type) : defaultCheck(*type);
    }
    HRESULT GetAllocator(IMemAllocator** allocator) override {
        if (!allocator) return E_POINTER;
        CAutoLock lock(*lock_);
        // The offered allocator stays with the pin, so the caller gets a reference of its own to
        // release.
        if (offered_) {
            *allocator = offered_.get();
            offered_->AddRef();
            return S_OK;
        }
        return CBaseInputPin::GetAllocator(allocator);
    }
    HRESULT Receive(IMediaSample* sample) override {
        CAutoLock lock(sink_->receiveLock_);
        HRESULT hr = CBaseInputPin::Receive(sample);
        // S_FALSE stops here too, so a sample the base class turns away is neither counted nor
        // shown to the consumer.
        if (hr != S_OK) return hr;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Counted before the consumer answers, so a sample it refuses is still included.
        ++sink_->received_;
        return sink_->consumer_
                   ? sink_->consumer_(data, sample->GetActualDataLength(), sampleProps_)
                   : S_OK;
    }
    HRESULT EndOfStream() override {
        {
            // The inner scope drops the lock before NotifyEvent, so the event is not sent while
            // this call holds it.
            CAutoLock lock(*lock_);
            const HRESULT hr = CheckStreaming();
            if (hr != S_OK) return hr;
        }
        ++sink_->endOfStreams_;
        return sink_->NotifyEvent(EC_COMPLETE, S_OK, 0);
    }

    ComPtr<IMemAllocator> offered_;

  private:
    CFrameSink* sink_;
};

CFrameSink::CFrameSink()
    : CBaseFilter("frame sink", nullptr, &filterLock_, kFrameSinkClsid),
      pin_(new InputPin(this, &filterLock_)) {}

CFrameSink::~CFrameSink() {
    delete pin_;
}

ComPtr<CFrameSink> CFrameSink::Create() {
    return ComPtr<CFrameSink>(new CFrameSink());
}

void CFrameSink::SetConsumer(FrameConsumer consumer) {
    CAutoLock lock(receiveLock_);
    consumer_ = std::move(consumer);
}

void CFrameSink::SetMediaTypeCheck(MediaTypeCheck check) {
    CAutoLock lock(filterLock_);
    check_ = std::move(check);
}

void CFrameSink::SetAllocator(IMemAllocator* allocator) {
    CAutoLock lock(filterLock_);
    pin_->offered_ = ComPtr<IMemAllocator>(allocator);
}

CBasePin* CFrameSink::GetPin(int n) {
    return n == 0 ? pin_ : nullptr;
}

HRESULT CFrameSink::Stop() {
    CAutoLock lock(filterLock_);
    const HRESULT hr = CBaseFilter::Stop();
    CAutoLock wait(receiveLock_);  // the sample in progress finishes first
    return hr;
}

HRESULT CFrameSink::Pause() {
    CAutoLock lock(filterLock_);
    return CBaseFilter::Pause();
}
