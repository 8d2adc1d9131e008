/*
 * Generates a stream on its own thread, started by the output pin's Run and joined by Inactive,
 * Stop or the destructor. The loop takes a buffer, lets the producer fill it, stamps it and
 * delivers it until the producer or downstream ends the stream, a call fails, or stopping_ is set.
 * The frame size comes from the media type and decides both the buffer size negotiated and the
 * bytes sent.
 */
#include "platform/dshow/frame_source.h"

#include <algorithm>

namespace {
constexpr CLSID kFrameSourceClsid = zk::com::guid("6F3C1A20-5B7E-4E0B-9C41-2D8E7A1B0001");
}

class CFrameSource::OutputPin final : public CSingleTypeOutputPin {
  public:
    OutputPin(CFrameSource* source, CCritSec* lock)
        : CSingleTypeOutputPin("frame source output", source, lock, source->type_),
          source_(source) {}

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override {
        const LONG frameBytes = source_->frameBytes();
        if (frameBytes <= 0) return VFW_E_SIZENOTSET;
        // The downstream request is only ever raised: 0 buffers of 4096 bytes with a 1000-byte
        // frame become 1 buffer of 4096.
        props->cBuffers = std::max<LONG>(props->cBuffers, 1);
        props->cbBuffer = std::max(props->cbBuffer, frameBytes);
        ALLOCATOR_PROPERTIES actual{};
        const HRESULT hr = allocator->SetProperties(props, &actual);
        if (FAILED(hr)) return hr;
        // An allocator may succeed yet grant less than was asked, so the actual values decide.
        return actual.cBuffers >= 1 && actual.cbBuffer >= frameBytes ? S_OK : E_FAIL;
    }
    HRESULT Run(REFERENCE_TIME) override {
        source_->startStreaming();
        return S_OK;
    }
    HRESULT Inactive() override {
        source_->stopStreaming();
        return CBaseOutputPin::Inactive();
    }

  private:
    CFrameSource* source_;
};

CFrameSource::CFrameSource()
    : CBaseFilter("frame source", nullptr, &filterLock_, kFrameSourceClsid),
      pin_(new OutputPin(this, &filterLock_)) {}

CFrameSource::~CFrameSource() {
    // The loop uses pin_, and destroying a joinable std::thread ends the process, so the join
    // comes first.
    stopStreaming();
    delete pin_;
}

ComPtr<CFrameSource> CFrameSource::Create() {
    return ComPtr<CFrameSource>(new CFrameSource());
}

void CFrameSource::SetMediaType(const CMediaType& type) {
    CAutoLock lock(filterLock_);
    type_ = type;
}

void CFrameSource::SetProducer(FrameProducer producer) {
    CAutoLock lock(filterLock_);
    producer_ = std::move(producer);
}

LONG CFrameSource::frameBytes() const {
    // A sample size of 0 falls through to the image size in the video header; 0 from both makes
    // DecideBufferSize refuse the connection.
    if (type_.lSampleSize > 0 && type_.lSampleSize <= INT32_MAX)
        return static_cast<LONG>(type_.lSampleSize);
    if (auto vih = videoInfoOf(type_); vih && vih->bmiHeader.biSizeImage <= INT32_MAX)
        return static_cast<LONG>(vih->bmiHeader.biSizeImage);
    return 0;
}

CBasePin* CFrameSource::GetPin(int n) {
    return n == 0 ? pin_ : nullptr;
}

HRESULT CFrameSource::Stop() {
    CAutoLock lock(filterLock_);
    const HRESULT hr = CBaseFilter::Stop();
    stopStreaming();  // also when the pin is not connected
    return hr;
}

void CFrameSource::startStreaming() {
    // A thread whose loop has ended stays joinable until joined, so a second Run without a stop
    // between does not restart the stream.
    if (thread_.joinable()) return;
    stopping_ = false;
    streamResult_ = S_OK;
    delivered_ = 0;
    thread_ = std::thread([this] { streamLoop(); });
}

void CFrameSource::stopStreaming() {
    if (!thread_.joinable()) return;
    // Set before Decommit, so that the woken thread's failed buffer request counts as a stop and
    // not as a stream error.
    stopping_ = true;
    // A thread waiting for a free buffer wakes when the allocator is decommitted.
    if (IMemAllocator* allocator = pin_->Allocator()) allocator->Decommit();
    thread_.join();
}

void CFrameSource::streamLoop() {
    const auto fail = [&](HRESULT hr) {
        if (stopping_) return;
        streamResult_ = hr;
        NotifyEvent(EC_ERRORABORT, hr, 0);
    };
    for (int64_t n = 0; !stopping_; ++n) {
        IMediaSample* sample = nullptr;
        HRESULT hr = pin_->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr)) return fail(hr);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const LONG size = std::min(sample->GetSize(), frameBytes());
        // Without a producer the stream ends at once, with no frame delivered.
        hr = producer_ ? producer_(data, size, n) : S_FALSE;
        if (hr != S_OK) {
            sample->Release();
            if (FAILED(hr)) return fail(hr);
            pin_->DeliverEndOfStream();
            return;
        }
        // With the default duration of 400000 (40 ms), frame 3 runs from 1200000 to 1600000.
        REFERENCE_TIME start = n * frameDuration_, stop = (n + 1) * frameDuration_;
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(1);
        sample->SetDiscontinuity(n == 0);
        sample->SetActualDataLength(size);
        hr = pin_->Deliver(sample);
        sample->Release();
        if (FAILED(hr)) return fail(hr);
        // A frame answered with S_FALSE was still delivered, so it is counted before the stream
        // ends.
        ++delivered_;
        if (hr == S_FALSE) {  // downstream wants no more
            pin_->DeliverEndOfStream();
            return;
        }
    }
}
