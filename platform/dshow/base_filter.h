#pragma once
// The base of every filter: the filter lock, the state machine (stopped, paused,
// running) that activates and deactivates the connected pins, the graph it has
// joined with the graph's event sink, and pin lookup.

#include <atomic>
#include <string>

#include "platform/dshow/interfaces.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter {
  public:
    CBaseFilter(const char* name, IUnknown* outer, CCritSec* lock, const CLSID& clsid);
    ~CBaseFilter() override = default;

    ZK_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT FindPin(LPCOLESTR id, IPin** pin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCOLESTR name) override;
    HRESULT QueryVendorInfo(LPOLESTR* vendor) override;

    virtual int GetPinCount() = 0;
    // Pin `n` (0-based), created on demand; no reference is added.
    virtual CBasePin* GetPin(int n) = 0;

    // Sends an event to the graph's event sink; nothing happens outside a graph.
    HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);

    FILTER_STATE State() const { return state_.load(std::memory_order_acquire); }
    bool IsStopped() const { return State() == State_Stopped; }
    bool IsActive() const { return State() != State_Stopped; }
    CCritSec* FilterLock() const { return lock_; }
    // The graph joined, without a reference (the graph holds the filter).
    IFilterGraph* Graph() const { return graph_.load(std::memory_order_acquire); }

  protected:
    void SetState(FILTER_STATE s) { state_.store(s, std::memory_order_release); }

    CCritSec* lock_;
    CLSID clsid_;
    REFERENCE_TIME start_ = 0;

  private:
    std::atomic<FILTER_STATE> state_{State_Stopped};
    std::atomic<IFilterGraph*> graph_{nullptr};
    std::atomic<IMediaEventSink*> sink_{nullptr};
    std::u16string graphName_;
};

// Wide-string helpers for pin and filter names.
std::u16string toWide(std::string_view text);
std::string toNarrow(std::u16string_view text);
// A copy of `text` from the task allocator, for out-parameters (null when out of memory).
LPOLESTR taskCopy(std::u16string_view text);
// Copies `text` into a fixed array of `capacity` characters, always terminated.
void copyName(OLECHAR* dst, size_t capacity, std::u16string_view text);
