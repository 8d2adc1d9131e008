#pragma once
// Transform filter bases: one input pin, one output pin, the filter lock and the
// receive lock, and the hooks a transform supplies (type checks, buffer sizes,
// the transform itself, stream start and stop). A derived filter creates the
// pins and answers the streaming calls.

#include <atomic>

#include "platform/dshow/base_filter.h"
#include "platform/dshow/base_pin.h"

class CTransformFilter : public CBaseFilter {
  public:
    CTransformFilter(const char* name, IUnknown* outer, const CLSID& clsid)
        : CBaseFilter(name, outer, &filterLock_, clsid) {}

    int GetPinCount() override { return 2; }

    virtual HRESULT CheckInputType(const CMediaType* in) = 0;
    virtual HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) = 0;
    virtual HRESULT GetMediaType(int position, CMediaType* type) = 0;
    virtual HRESULT Transform(IMediaSample* in, IMediaSample* out) = 0;
    virtual HRESULT Receive(IMediaSample* sample) = 0;

    virtual HRESULT SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
    virtual HRESULT CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
    virtual HRESULT BreakConnect(PIN_DIRECTION) { return S_OK; }
    virtual HRESULT CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }
    virtual HRESULT StartStreaming() { return S_OK; }
    virtual HRESULT StopStreaming() { return S_OK; }
    // S_FALSE passes a quality message on upstream.
    virtual HRESULT AlterQuality(Quality) { return S_FALSE; }
    virtual HRESULT EndOfStream() = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;

    CCritSec* ReceiveLock() { return &receiveLock_; }

  protected:
    CCritSec filterLock_;
    CCritSec receiveLock_;
    std::atomic<bool> eosDelivered_{false};
};

// The video transform base; its frame-dropping quality logic is not provided, so
// it keeps only the two flags a pause clears.
class CVideoTransformFilter : public CTransformFilter {
  public:
    using CTransformFilter::CTransformFilter;

  protected:
    bool sampleSkipped_ = false;
    bool qualityChanged_ = false;
};
