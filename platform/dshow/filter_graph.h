#pragma once
// A filter graph: the filters added to it, direct pin connections with media-type
// negotiation, the graph-wide state changes (IMediaControl), reconnection
// (IGraphConfig) and an event sink that records what the filters report.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dshow/interfaces.h"

struct GraphEvent {
    long code;
    LONG_PTR param1;
    LONG_PTR param2;
};

class CFilterGraph : public CUnknown,
                     public IGraphBuilder,
                     public IMediaControl,
                     public IMediaEventSink,
                     public IGraphConfig {
  public:
    CFilterGraph();
    ~CFilterGraph() override;
    static ComPtr<CFilterGraph> Create();

    ZK_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IFilterGraph / IGraphBuilder
    HRESULT AddFilter(IBaseFilter* filter, LPCOLESTR name) override;
    HRESULT RemoveFilter(IBaseFilter* filter) override;
    HRESULT FindFilterByName(LPCOLESTR name, IBaseFilter** filter) override;
    HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) override;
    HRESULT Reconnect(IPin* pin) override;
    HRESULT Disconnect(IPin* pin) override;
    HRESULT Connect(IPin* out, IPin* in) override;

    // IMediaControl: state changes go to every filter, downstream filters first
    // for Pause and Run and upstream filters first for Stop, so that sources stop
    // pushing before the filters below them stop.
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG timeoutMs, LONG* state) override;

    // IMediaEventSink
    HRESULT Notify(long code, LONG_PTR param1, LONG_PTR param2) override;

    // IGraphConfig
    HRESULT Reconnect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type, IBaseFilter* usingFilter,
                      ManualResetEvent* abortEvent, DWORD flags) override;

    // Every event received so far, in order.
    std::vector<GraphEvent> Events() const;
    void ClearEvents();
    // Waits until every renderer (a filter whose input is connected and whose
    // outputs are not) has reported EC_COMPLETE, or an abort event arrives. The
    // result: the aborting event, EC_COMPLETE, or nothing on time-out.
    std::optional<GraphEvent> WaitForCompletion(std::chrono::milliseconds timeout);
    // The first EC_ERRORABORT received, if any.
    std::optional<GraphEvent> FirstErrorAbort() const;

  private:
    struct Entry {
        ComPtr<IBaseFilter> filter;
        std::u16string name;
    };
    // Filters ordered so that every filter comes after all filters downstream of it.
    std::vector<IBaseFilter*> downstreamFirst();
    HRESULT changeState(FILTER_STATE target);

    mutable std::recursive_mutex graphMutex_;
    std::vector<Entry> filters_;
    FILTER_STATE state_ = State_Stopped;
    int renderers_ = 0;

    mutable std::mutex eventMutex_;
    std::condition_variable eventArrived_;
    std::vector<GraphEvent> events_;
    int completes_ = 0;
};

// Helpers over the pin interfaces used by graph code and hosts.
// The pin of `filter` with the given direction and position among those of that direction.
ComPtr<IPin> findPinByDirection(IBaseFilter* filter, PIN_DIRECTION dir, int index = 0);
