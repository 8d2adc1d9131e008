#pragma once
// The streaming core of every effect filter: its two pins, created together on
// first demand; the media-type negotiation; the per-frame path from an input
// sample to a delivered output sample; the state changes with the stop event,
// the filter lock and the receive lock (always taken in that order).

#include <atomic>

#include "core/frame.h"
#include "filters/transform/effect_pins.h"
#include "platform/dshow/transform_filter.h"

namespace zk {

class EffectTransformCore : public CVideoTransformFilter {
  public:
    EffectTransformCore(const char* name, IUnknown* outer, const CLSID& clsid, HRESULT* phr);
    ~EffectTransformCore() override;

    CBasePin* GetPin(int n) override;
    HRESULT FindPin(LPCOLESTR id, IPin** pin) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCOLESTR name) override;

    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT SetMediaType(PIN_DIRECTION dir, const CMediaType* type) override;
    HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* receivePin) override;
    HRESULT BreakConnect(PIN_DIRECTION dir) override;

    // The per-frame path; called by the input pin with the receive lock held.
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // Frame geometry and the filter's own size condition, kept by the derived filter.
    virtual int32_t FrameWidth() const = 0;
    virtual int32_t FrameHeight() const = 0;
    // The input connected with this frame size: geometry and clamps.
    virtual void SetFrameGeometry(int32_t width, int32_t height) = 0;
    virtual void ClearFrameGeometry() = 0;
    virtual bool AcceptsInputSize(int32_t /*width*/, int32_t /*height*/) const { return true; }

    // biBitCount of the input type, recorded whenever the input type is set.
    int InputBitCount() const { return inputBitCount_.load(std::memory_order_relaxed); }
    // The input type's row order (top-down for a negative biHeight), recorded
    // with the bit count; the output type is the same, so the frame views of
    // both samples follow it.
    RowOrder InputRowOrder() const { return inputRowOrder_.load(std::memory_order_relaxed); }
    // The pins, or null before the first request.
    EffectInputPin* InputPin() const { return input_.load(std::memory_order_acquire); }
    EffectOutputPin* OutputPin() const { return output_.load(std::memory_order_acquire); }
    ManualResetEvent& StopEvent() { return stopEvent_; }
    bool EndOfStreamDelivered() const { return eosDelivered_.load(); }

  protected:
    // Takes an output sample from the downstream allocator and copies the input
    // sample's properties to it.
    HRESULT InitializeOutputSample(IMediaSample* in, IMediaSample** out);
    // Sends EC_ERRORABORT with `code` to the graph.
    void AbortPlayback(HRESULT code);

  private:
    bool createPins();

    // Set once under the filter lock; read without it by automation calls.
    std::atomic<EffectInputPin*> input_{nullptr};
    std::atomic<EffectOutputPin*> output_{nullptr};
    ManualResetEvent stopEvent_;
    IGraphConfig* graphConfig_ = nullptr;  // of the graph joined; no reference kept
    std::atomic<int> inputBitCount_{0};
    std::atomic<RowOrder> inputRowOrder_{RowOrder::BottomUp};
};

}  // namespace zk
