#pragma once
// Base pins: the connection protocol with media-type negotiation (CBasePin), the
// input side with its allocator and sample properties (CBaseInputPin), the
// output side that decides the allocator and delivers (CBaseOutputPin), and the
// dynamic output pin that streaming calls bracket with StartUsingOutputPin and
// StopUsingOutputPin so that IPinFlowControl can block it.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/dshow/base_filter.h"
#include "platform/dshow/interfaces.h"

class CBasePin : public CUnknown, public IPin, public IQualityControl {
  public:
    CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
             const OLECHAR* pinName, PIN_DIRECTION dir);
    ~CBasePin() override;

    // A pin lives inside its filter: its references are the filter's, while
    // QueryInterface answers the pin's own interfaces.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return NonDelegatingQueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return GetOwner()->AddRef(); }
    ULONG Release() override { return GetOwner()->Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPin
    HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT QueryPinInfo(PIN_INFO* info) override;
    HRESULT QueryDirection(PIN_DIRECTION* dir) override;
    HRESULT QueryId(LPOLESTR* id) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT EndOfStream() override { return S_OK; }
    HRESULT BeginFlush() override = 0;
    HRESULT EndFlush() override = 0;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // IQualityControl: no quality handling unless a pin adds it.
    HRESULT Notify(IBaseFilter* self, Quality q) override;
    HRESULT SetSink(IQualityControl* sink) override;

    // Hooks of the connection protocol.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    virtual HRESULT SetMediaType(const CMediaType* type);
    virtual HRESULT CheckConnect(IPin* pin);
    virtual HRESULT BreakConnect() { return S_OK; }
    virtual HRESULT CompleteConnect(IPin* /*receivePin*/) { return S_OK; }
    // The preferred type at `position` (0-based): S_OK, or VFW_S_NO_MORE_ITEMS past the end.
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    // State changes of the filter, for connected pins.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME /*start*/) { return S_OK; }

    bool IsConnected() const { return connected_.load(std::memory_order_acquire) != nullptr; }
    // The connected pin without a reference, or null.
    IPin* GetConnected() const { return connected_.load(std::memory_order_acquire); }
    const CMediaType& CurrentMediaType() const { return mt_; }
    const std::u16string& Name() const { return name_; }
    PIN_DIRECTION Direction() const { return dir_; }
    bool IsStopped() const { return filter_->IsStopped(); }
    CBaseFilter* Filter() const { return filter_; }
    // The quality sink set with SetSink, or null.
    IQualityControl* QualitySink() const { return qualitySink_; }

  protected:
    // Tries one media type with `receivePin`.
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType* type);
    // Tries each type of `types` that fits the partial `filter` type.
    HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* filter, IEnumMediaTypes* types);
    HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* type);
    HRESULT DisconnectInternal();
    void setConnected(IPin* pin);

    CBaseFilter* filter_;
    CCritSec* lock_;
    std::u16string name_;
    PIN_DIRECTION dir_;
    CMediaType mt_;
    IQualityControl* qualitySink_ = nullptr;
    REFERENCE_TIME segmentStart_ = 0, segmentStop_ = 0;
    double segmentRate_ = 1.0;

  private:
    std::atomic<IPin*> connected_{nullptr};
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
  public:
    CBaseInputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                  const OLECHAR* pinName);
    ~CBaseInputPin() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return CBasePin::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return CBasePin::AddRef(); }
    ULONG Release() override { return CBasePin::Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemInputPin
    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    // Checks the streaming state and copies the sample's properties.
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
    HRESULT ReceiveCanBlock() override { return S_OK; }

    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT BreakConnect() override;
    HRESULT Inactive() override;

    // S_OK when a sample may be received now.
    virtual HRESULT CheckStreaming();

    bool IsFlushing() const { return flushing_.load(std::memory_order_acquire); }
    bool IsReadOnly() const { return readOnly_; }
    // Properties of the sample being received (valid during Receive).
    const AM_SAMPLE2_PROPERTIES* SampleProps() const { return &sampleProps_; }
    IMemAllocator* Allocator() const { return allocator_.get(); }

  protected:
    void setRuntimeError(bool on) { runtimeError_.store(on, std::memory_order_release); }

    ComPtr<IMemAllocator> allocator_;
    bool readOnly_ = false;
    AM_SAMPLE2_PROPERTIES sampleProps_{};

  private:
    std::atomic<bool> flushing_{false};
    std::atomic<bool> runtimeError_{false};
};

class CBaseOutputPin : public CBasePin {
  public:
    CBaseOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                   const OLECHAR* pinName);
    ~CBaseOutputPin() override;

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Chooses the allocator: the downstream pin's if it has one that takes our
    // buffer sizes, else one of our own; the downstream pin is told which.
    virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) = 0;

    HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                              DWORD flags);
    HRESULT Deliver(IMediaSample* sample);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // Output pins take no stream calls from upstream.
    HRESULT EndOfStream() override { return E_UNEXPECTED; }
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }

    IMemAllocator* Allocator() const { return allocator_.get(); }
    // The downstream pin's sample input, or null.
    IMemInputPin* InputPin() const { return inputPin_.get(); }

  protected:
    ComPtr<IMemAllocator> allocator_;
    ComPtr<IMemInputPin> inputPin_;
};

// The output pin of a source that offers one media type, the one its filter
// holds in `type` (set while stopped and unconnected), and accepts no other.
class CSingleTypeOutputPin : public CBaseOutputPin {
  public:
    CSingleTypeOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock,
                         const CMediaType& type)
        : CBaseOutputPin(objectName, filter, lock, nullptr, u"Out"), type_(type) {}

    HRESULT CheckMediaType(const CMediaType* type) override {
        return type_.IsValid() && *type == type_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override {
        if (position < 0) return E_INVALIDARG;
        if (position > 0 || !type_.IsValid()) return VFW_S_NO_MORE_ITEMS;
        *type = type_;
        return S_OK;
    }

  private:
    const CMediaType& type_;
};

class CDynamicOutputPin : public CBaseOutputPin, public IPinFlowControl {
  public:
    CDynamicOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                      const OLECHAR* pinName);

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return CBasePin::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return CBasePin::AddRef(); }
    ULONG Release() override { return CBasePin::Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT Block(DWORD flags, ManualResetEvent* event) override;

    // Waits while the pin is blocked; VFW_E_STATE_CHANGED when the stop event ends
    // the wait. On S_OK the caller must call StopUsingOutputPin.
    HRESULT StartUsingOutputPin();
    void StopUsingOutputPin();
    // The graph's configuration (no reference kept) and the filter's stop event.
    void SetConfigInfo(IGraphConfig* config, ManualResetEvent* stopEvent);
    IGraphConfig* GraphConfig() const { return graphConfig_; }
    bool IsBlocked() const;

  private:
    mutable std::mutex flowMutex_;
    std::condition_variable flowChanged_;
    bool blocked_ = false;
    int users_ = 0;
    ManualResetEvent* blockedEvent_ = nullptr;  // set once the last user leaves
    IGraphConfig* graphConfig_ = nullptr;
    std::atomic<ManualResetEvent*> stopEvent_{nullptr};
};
