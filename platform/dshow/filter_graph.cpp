/*
 * Holds filters under unique names, connects their pins and moves them together between stopped,
 * paused and running. State calls end in changeState, which gets an order from downstreamFirst and
 * calls the filters one after another. In the other direction, filters report through Notify,
 * which fills the event list that WaitForCompletion watches. The recursive graphMutex_ guards the
 * filter list and state, so methods may call each other while holding it. The separate eventMutex_
 * guards the events and both completion counters. Where both are needed, graphMutex_ is taken
 * first.
 */
#include "platform/dshow/filter_graph.h"

#include <algorithm>

namespace {

std::vector<ComPtr<IPin>> pinsOf(IBaseFilter* filter) {
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> e;
    if (FAILED(filter->EnumPins(e.put())) || !e) return pins;
    IPin* pin = nullptr;
    ULONG fetched = 0;
    // Next hands over a reference with each pin, so attach takes it without adding another. Asking
    // for one pin at a time means anything but S_OK ends the list.
    while (e->Next(1, &pin, &fetched) == S_OK && fetched == 1)
        pins.push_back(ComPtr<IPin>::attach(pin));
    return pins;
}

PIN_DIRECTION directionOf(IPin* pin) {
    PIN_DIRECTION dir = PINDIR_INPUT;
    pin->QueryDirection(&dir);
    return dir;
}

// The filter owning `pin` (a reference), or null.
ComPtr<IBaseFilter> ownerOf(IPin* pin) {
    // QueryPinInfo returns the owning filter with a reference, which the attached pointer releases
    // later.
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) return {};
    return ComPtr<IBaseFilter>::attach(info.pFilter);
}

}  // namespace

// The index counts down only on pins of the wanted direction, because && skips the decrement for
// the others. With pins in, out, out and index 1 for outputs, the first output lowers it to 0 and
// the second is returned. Null means there are too few such pins.
ComPtr<IPin> findPinByDirection(IBaseFilter* filter, PIN_DIRECTION dir, int index) {
    for (ComPtr<IPin>& pin : pinsOf(filter))
        if (directionOf(pin.get()) == dir && index-- == 0) return pin;
    return {};
}

CFilterGraph::CFilterGraph() : CUnknown("filter graph") {}

// Order matters: filters stop first, then pins disconnect while every filter is still held, then
// filters are told they have no graph, and only then are the references dropped.
CFilterGraph::~CFilterGraph() {
    Stop();
    std::lock_guard lock(graphMutex_);
    for (Entry& e : filters_)
        for (ComPtr<IPin>& pin : pinsOf(e.filter.get())) pin->Disconnect();
    for (Entry& e : filters_) e.filter->JoinFilterGraph(nullptr, nullptr);
    filters_.clear();
}

ComPtr<CFilterGraph> CFilterGraph::Create() {
    return ComPtr<CFilterGraph>(new CFilterGraph());
}

// Each interface is a separate base with its own address, so the cast must name the one asked for.
// IFilterGraph is answered with the IGraphBuilder pointer.
HRESULT CFilterGraph::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IFilterGraph || riid == IID_IGraphBuilder)
        return GetInterface(static_cast<IGraphBuilder*>(this), ppv);
    if (riid == IID_IMediaControl) return GetInterface(static_cast<IMediaControl*>(this), ppv);
    if (riid == IID_IMediaEventSink) return GetInterface(static_cast<IMediaEventSink*>(this), ppv);
    if (riid == IID_IGraphConfig) return GetInterface(static_cast<IGraphConfig*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CFilterGraph::AddFilter(IBaseFilter* filter, LPCOLESTR name) {
    if (!filter) return E_POINTER;
    std::lock_guard lock(graphMutex_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    // A null name becomes "Filter" and then counts like a given one, so a second unnamed filter
    // gets the duplicate-name code.
    std::u16string unique = name ? std::u16string(name) : u"Filter";
    for (const Entry& e : filters_) {
        if (e.filter.get() == filter) return E_INVALIDARG;
        if (e.name == unique) return hresultFromBits(0x8004022Du);  // VFW_E_DUPLICATE_NAME
    }
    // The filter joins before it is listed, so a refusal leaves the graph unchanged.
    const HRESULT hr = filter->JoinFilterGraph(static_cast<IFilterGraph*>(this), unique.c_str());
    if (FAILED(hr)) return hr;
    filters_.push_back({ComPtr<IBaseFilter>(filter), std::move(unique)});
    return S_OK;
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* filter) {
    std::lock_guard lock(graphMutex_);
    auto it = std::find_if(filters_.begin(), filters_.end(),
                           [&](const Entry& e) { return e.filter.get() == filter; });
    // Membership is tested before state, so an unknown filter gives VFW_E_NOT_FOUND even while the
    // graph runs.
    if (it == filters_.end()) return VFW_E_NOT_FOUND;
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    for (ComPtr<IPin>& pin : pinsOf(filter)) {
        ComPtr<IPin> peer;
        // The peer is fetched before either end disconnects, since the pin can't name it
        // afterwards. Both ends have to be told.
        if (SUCCEEDED(pin->ConnectedTo(peer.put())) && peer) {
            peer->Disconnect();
            pin->Disconnect();
        }
    }
    // This must come before the erase, which drops the graph's reference and may destroy the
    // filter.
    filter->JoinFilterGraph(nullptr, nullptr);
    filters_.erase(it);
    return S_OK;
}

// Names match exactly, including case. The caller receives a reference and must release it.
HRESULT CFilterGraph::FindFilterByName(LPCOLESTR name, IBaseFilter** filter) {
    if (!name || !filter) return E_POINTER;
    *filter = nullptr;
    std::lock_guard lock(graphMutex_);
    for (const Entry& e : filters_)
        if (e.name == name) {
            *filter = e.filter.get();
            (*filter)->AddRef();
            return S_OK;
        }
    return VFW_E_NOT_FOUND;
}

// Only possible while stopped. The output pin leads the connection, and a null type leaves the
// choice of format to the pins.
HRESULT CFilterGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) {
    if (!out || !in) return E_POINTER;
    std::lock_guard lock(graphMutex_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    if (directionOf(out) != PINDIR_OUTPUT || directionOf(in) != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    return out->Connect(in, type);
}

HRESULT CFilterGraph::Connect(IPin* out, IPin* in) {
    return ConnectDirect(out, in, nullptr);
}

HRESULT CFilterGraph::Reconnect(IPin* pin) {
    if (!pin) return E_POINTER;
    ComPtr<IPin> peer;
    if (FAILED(pin->ConnectedTo(peer.put())) || !peer) return VFW_E_NOT_CONNECTED;
    const bool isOutput = directionOf(pin) == PINDIR_OUTPUT;
    return Reconnect(isOutput ? pin : peer.get(), isOutput ? peer.get() : pin, nullptr, nullptr,
                     nullptr, 0);
}

// Breaks the given end only; the peer needs its own call.
HRESULT CFilterGraph::Disconnect(IPin* pin) {
    if (!pin) return E_POINTER;
    return pin->Disconnect();
}

// Either pin may be null if the other is connected, as the missing one is looked up as its peer.
// When the new connection fails, both pins stay disconnected.
HRESULT CFilterGraph::Reconnect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type, IBaseFilter*,
                                ManualResetEvent*, DWORD) {
    std::lock_guard lock(graphMutex_);
    ComPtr<IPin> output(out), input(in);
    if (!output && input) input->ConnectedTo(output.put());
    if (!input && output) output->ConnectedTo(input.put());
    if (!output || !input) return E_INVALIDARG;
    AM_MEDIA_TYPE current{};
    // The current type must be read before disconnecting, because it goes with the connection. It
    // is used only when the caller gives no type, and this copy is freed below.
    const bool haveType = !type && SUCCEEDED(output->ConnectionMediaType(&current));
    output->Disconnect();
    input->Disconnect();
    const HRESULT hr = output->Connect(input.get(), type ? type : haveType ? &current : nullptr);
    if (haveType) FreeMediaType(current);
    return hr;
}

// Places a filter once everything below it is placed. For source 0, decoder 1, renderer 2, the
// passes place 2, then 1, then 0. The pointers are borrowed from filters_, so the caller must hold
// graphMutex_ while using them.
std::vector<IBaseFilter*> CFilterGraph::downstreamFirst() {
    // A filter's downstream neighbours: the owners of the pins its outputs connect to.
    const size_t n = filters_.size();
    std::vector<std::vector<size_t>> below(n);
    for (size_t i = 0; i < n; ++i)
        for (ComPtr<IPin>& pin : pinsOf(filters_[i].filter.get())) {
            if (directionOf(pin.get()) != PINDIR_OUTPUT) continue;
            ComPtr<IPin> peer;
            if (FAILED(pin->ConnectedTo(peer.put())) || !peer) continue;
            ComPtr<IBaseFilter> owner = ownerOf(peer.get());
            for (size_t j = 0; j < n; ++j)
                if (filters_[j].filter.get() == owner.get()) below[i].push_back(j);
        }
    std::vector<IBaseFilter*> order;
    std::vector<bool> placed(n, false);
    // Each pass places at least one filter or falls through to the cycle branch, which places the
    // rest, so the loop ends.
    while (order.size() < n) {
        bool progress = false;
        for (size_t i = 0; i < n; ++i) {
            if (placed[i]) continue;
            if (std::all_of(below[i].begin(), below[i].end(),
                            [&](size_t j) { return placed[j]; })) {
                placed[i] = true;
                order.push_back(filters_[i].filter.get());
                progress = true;
            }
        }
        if (!progress)  // a cycle: take the rest as they come
            for (size_t i = 0; i < n; ++i)
                if (!placed[i]) {
                    placed[i] = true;
                    order.push_back(filters_[i].filter.get());
                }
    }
    return order;
}

HRESULT CFilterGraph::changeState(FILTER_STATE target) {
    std::lock_guard lock(graphMutex_);
    std::vector<IBaseFilter*> order = downstreamFirst();
    if (target == State_Stopped) std::reverse(order.begin(), order.end());
    // Pausing and then running keeps the completions already counted; only leaving the stopped
    // state resets them.
    if (state_ == State_Stopped && target != State_Stopped) {
        // Count the renderers now, so that completion can be recognised. Pins are
        // asked without the event lock: filters send events while holding theirs.
        int renderers = 0;
        for (const Entry& e : filters_) {
            bool inputConnected = false, outputConnected = false;
            for (ComPtr<IPin>& pin : pinsOf(e.filter.get())) {
                ComPtr<IPin> peer;
                if (FAILED(pin->ConnectedTo(peer.put())) || !peer) continue;
                (directionOf(pin.get()) == PINDIR_INPUT ? inputConnected : outputConnected) = true;
            }
            // Source, decoder and renderer in a chain count as one: the source has no connected
            // input and the decoder has a connected output.
            if (inputConnected && !outputConnected) ++renderers;
        }
        std::lock_guard events(eventMutex_);
        completes_ = 0;
        renderers_ = renderers;
    }
    HRESULT result = S_OK;
    for (IBaseFilter* f : order) {
        HRESULT hr = S_OK;
        switch (target) {
            case State_Stopped:
                hr = f->Stop();
                break;
            case State_Paused:
                hr = f->Pause();
                break;
            case State_Running:
                hr = f->Run(0);
                break;
        }
        // The first failure is kept, yet the remaining filters are still called. Success codes
        // other than S_OK are dropped.
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    if (FAILED(result) && target != State_Stopped) {
        // A filter refused: leave the graph stopped rather than half started.
        for (auto it = order.rbegin(); it != order.rend(); ++it) (*it)->Stop();
        state_ = State_Stopped;
        return result;
    }
    // A failed stop also arrives here: the graph counts as stopped and the failure is returned.
    state_ = target;
    return result;
}

// A stopped graph passes through paused first, so filters get Pause before Run.
HRESULT CFilterGraph::Run() {
    {
        std::lock_guard lock(graphMutex_);
        if (state_ == State_Running) return S_OK;
        if (state_ == State_Stopped) {
            const HRESULT hr = changeState(State_Paused);
            if (FAILED(hr)) return hr;
        }
    }
    return changeState(State_Running);
}

HRESULT CFilterGraph::Pause() {
    return changeState(State_Paused);
}

HRESULT CFilterGraph::Stop() {
    return changeState(State_Stopped);
}

// Doesn't wait for filters to finish a transition: the time-out is ignored and the last state set
// is reported.
HRESULT CFilterGraph::GetState(LONG, LONG* state) {
    if (!state) return E_POINTER;
    std::lock_guard lock(graphMutex_);
    *state = state_;
    return S_OK;
}

// Takes only the event lock, so a streaming thread can report while another thread holds
// graphMutex_ in a state change.
HRESULT CFilterGraph::Notify(long code, LONG_PTR param1, LONG_PTR param2) {
    std::lock_guard lock(eventMutex_);
    events_.push_back({code, param1, param2});
    if (code == EC_COMPLETE) ++completes_;
    eventArrived_.notify_all();
    return S_OK;
}

std::vector<GraphEvent> CFilterGraph::Events() const {
    std::lock_guard lock(eventMutex_);
    return events_;
}

void CFilterGraph::ClearEvents() {
    std::lock_guard lock(eventMutex_);
    events_.clear();
    completes_ = 0;
}

std::optional<GraphEvent> CFilterGraph::FirstErrorAbort() const {
    std::lock_guard lock(eventMutex_);
    for (const GraphEvent& e : events_)
        if (e.code == EC_ERRORABORT) return e;
    return std::nullopt;
}

// Events that came before the call count too, and aborts win over completion. With two renderers,
// the first EC_COMPLETE gives 1 >= 2 and waiting goes on; the second ends it. With no renderers
// only an abort ends the wait early. An old abort ends it at once until ClearEvents removes it.
std::optional<GraphEvent> CFilterGraph::WaitForCompletion(std::chrono::milliseconds timeout) {
    std::unique_lock lock(eventMutex_);
    std::optional<GraphEvent> result;
    eventArrived_.wait_for(lock, timeout, [&] {
        for (const GraphEvent& e : events_)
            if (e.code == EC_ERRORABORT || e.code == EC_USERABORT) {
                result = e;
                return true;
            }
        if (renderers_ > 0 && completes_ >= renderers_) {
            result = GraphEvent{EC_COMPLETE, S_OK, 0};
            return true;
        }
        return false;
    });
    return result;
}
