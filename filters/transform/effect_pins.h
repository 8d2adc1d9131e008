#pragma once
// The two pins of an effect filter: "XForm In", which takes frames under the
// receive lock, and "XForm Out", a dynamic output pin that offers the input's
// type and answers seeking through a pass-through to the upstream filter.

#include <mutex>

#include "platform/dshow/base_pin.h"
#include "platform/dshow/seeking_passthru.h"

namespace zk {

class EffectTransformCore;

class EffectInputPin : public CBaseInputPin {
  public:
    EffectInputPin(EffectTransformCore* filter, HRESULT* phr);

    // The input pin is named "XForm In" but identified as "In".
    HRESULT QueryId(LPOLESTR* id) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT CheckStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  private:
    EffectTransformCore* core_;
};

class EffectOutputPin : public CDynamicOutputPin, public IMediaSeeking {
  public:
    EffectOutputPin(EffectTransformCore* filter, HRESULT* phr);
    ~EffectOutputPin() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return CBasePin::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return CBasePin::AddRef(); }
    ULONG Release() override { return CBasePin::Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    // Quality messages the filter does not handle go to the upstream quality sink.
    HRESULT Notify(IBaseFilter* self, Quality q) override;

    // IMediaSeeking: every call goes to the pass-through object.
    HRESULT GetCapabilities(DWORD* caps) override;
    HRESULT CheckCapabilities(DWORD* caps) override;
    HRESULT IsFormatSupported(const GUID* format) override;
    HRESULT QueryPreferredFormat(GUID* format) override;
    HRESULT GetTimeFormat(GUID* format) override;
    HRESULT IsUsingTimeFormat(const GUID* format) override;
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                              const GUID* sourceFormat) override;
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                         DWORD stopFlags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(LONGLONG* preroll) override;

  private:
    // Creates the pass-through on first use; its failure is answered.
    HRESULT ensurePassThrough();
    template <class F>
    HRESULT forward(F call) {
        ComPtr<IMediaSeeking> seeking;
        {
            std::lock_guard lock(passThroughMutex_);
            if (!passThrough_ ||
                FAILED(passThrough_->QueryInterface(IID_IMediaSeeking, seeking.putVoid())) ||
                !seeking)
                return E_NOTIMPL;
        }
        return call(seeking.get());
    }

    EffectTransformCore* core_;
    std::mutex passThroughMutex_;
    IUnknown* passThrough_ = nullptr;  // the pass-through's own (non-delegating) unknown
};

}  // namespace zk
