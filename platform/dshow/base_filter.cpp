/*
 * Carries out the filter work that doesn't depend on the media: passing state changes to connected
 * pins, listing and finding pins, and tracking the graph the filter belongs to. The state methods
 * walk the pins under lock_, and a stopped filter told to run goes through Pause first, so its
 * pins are activated before they run. JoinFilterGraph records the graph and its event sink without
 * keeping references. NotifyEvent reads that sink atomically instead of taking the lock.
 */
#include "platform/dshow/base_filter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/com/task_memory.h"
#include "platform/dshow/base_pin.h"

// Each byte becomes one code unit, with no UTF-8 decoding. Reading it as unsigned matters: 0xE9
// becomes 0x00E9, where a signed char would extend to 0xFFE9.
std::u16string toWide(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (unsigned char c : text) out += static_cast<char16_t>(c);
    return out;
}

std::string toNarrow(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Allocates one extra unit for the terminator. The caller owns the result and frees it with
// CoTaskMemFree; null means the allocation failed.
LPOLESTR taskCopy(std::u16string_view text) {
    auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!p) return nullptr;
    std::copy(text.begin(), text.end(), p);
    p[text.size()] = 0;
    return p;
}

// The capacity counts the terminator and must be at least 1, since 0 would wrap in the
// subtraction. With a capacity of 4, "video" is cut to "vid".
void copyName(OLECHAR* dst, size_t capacity, std::u16string_view text) {
    const size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.begin(), n, dst);
    dst[n] = 0;
}

namespace {

// A snapshot of a filter's pins, each holding a reference.
class PinEnumerator final : public CUnknown, public IEnumPins {
  public:
    // The list is taken by value and keeps its pins alive, so later changes to the filter's pins
    // don't affect an enumeration under way.
    PinEnumerator(std::vector<ComPtr<IPin>> pins, size_t position)
        : CUnknown("pin enumerator"), pins_(std::move(pins)), position_(position) {}
    ZK_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IEnumPins) return GetInterface(static_cast<IEnumPins*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) override {
        if (!pins) return E_POINTER;
        ULONG n = 0;
        while (n < count && position_ < pins_.size()) {
            pins[n] = pins_[position_++].get();
            // The caller receives its own reference to each pin and has to release it.
            pins[n++]->AddRef();
        }
        if (fetched) *fetched = n;
        // Asking for four pins with three left delivers three and returns S_FALSE, so callers need
        // the fetched count.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        // The position is capped at the end, so Next after a large skip finds nothing instead of
        // reading past the list.
        position_ = std::min(pins_.size(), position_ + count);
        return position_ < pins_.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumPins** copy) override {
        if (!copy) return E_POINTER;
        // The copy continues from the same position and holds its own references to the pins.
        auto* e = new PinEnumerator(pins_, position_);
        return GetInterface(static_cast<IEnumPins*>(e), reinterpret_cast<void**>(copy));
    }

  private:
    std::vector<ComPtr<IPin>> pins_;
    size_t position_;
};

}  // namespace

// The lock belongs to the caller; it is dereferenced in the methods below, so it must not be null
// and must outlive the filter's use.
CBaseFilter::CBaseFilter(const char* name, IUnknown* outer, CCritSec* lock, const CLSID& clsid)
    : CUnknown(name, outer), lock_(lock), clsid_(clsid) {}

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // One pointer answers all three ids, because IBaseFilter derives from IMediaFilter, which
    // derives from IPersist.
    if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

HRESULT CBaseFilter::Stop() {
    CAutoLock lock(*lock_);
    HRESULT result = S_OK;
    if (!IsStopped()) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Inactive();
                // A failing pin doesn't keep the others from being told to stop. The first failure
                // is remembered and returned, and the filter still ends up stopped.
                if (FAILED(hr) && SUCCEEDED(result)) result = hr;
            }
        }
    }
    SetState(State_Stopped);
    return result;
}

HRESULT CBaseFilter::Pause() {
    CAutoLock lock(*lock_);
    // Pins are activated just on the way out of the stopped state; pausing a running filter
    // changes the state without calling them.
    if (IsStopped()) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Active();
                // Returning here skips SetState, so the filter still reports that it is stopped.
                if (FAILED(hr)) return hr;
            }
        }
    }
    SetState(State_Paused);
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start) {
    CAutoLock lock(*lock_);
    start_ = start;
    if (IsStopped()) {
        // Pause takes lock_ again on the same thread, so the lock has to be re-entrant.
        const HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    // A second Run on a running filter stores the new start time but doesn't call the pins again.
    if (State() != State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Run(start);
                if (FAILED(hr)) return hr;
            }
        }
    }
    SetState(State_Running);
    return S_OK;
}

// The timeout is ignored: the current state is reported at once, without waiting or locking.
HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = State();
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** pins) {
    if (!pins) return E_POINTER;
    std::vector<ComPtr<IPin>> list;
    {
        // The lock is held just while the references are collected; the enumerator then works on
        // its own list without it.
        CAutoLock lock(*lock_);
        for (int i = 0; i < GetPinCount(); ++i)
            if (CBasePin* pin = GetPin(i)) list.emplace_back(static_cast<IPin*>(pin));
    }
    auto* e = new PinEnumerator(std::move(list), 0);
    return GetInterface(static_cast<IEnumPins*>(e), reinterpret_cast<void**>(pins));
}

HRESULT CBaseFilter::FindPin(LPCOLESTR id, IPin** pin) {
    if (!pin) return E_POINTER;
    *pin = nullptr;
    if (!id) return E_POINTER;
    CAutoLock lock(*lock_);
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* p = GetPin(i);
        // The view makes this a comparison of characters, not of pointers. The first pin with a
        // matching name wins, and the caller gets a reference to it.
        if (p && p->Name() == std::u16string_view(id))
            return GetInterface(static_cast<IPin*>(p), reinterpret_cast<void**>(pin));
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) return E_POINTER;
    CAutoLock lock(*lock_);
    // A name too long for the fixed array is cut short, with its terminator kept.
    copyName(info->achName, MAX_FILTER_NAME, graphName_);
    info->pGraph = Graph();
    // The caller must release pGraph when it is not null.
    if (info->pGraph) info->pGraph->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCOLESTR name) {
    CAutoLock lock(*lock_);
    // Stored without a reference: the graph holds its filters, so a counted pointer back would
    // form a cycle that keeps both alive. A null graph means the filter is leaving.
    graph_.store(graph, std::memory_order_release);
    IMediaEventSink* sink = nullptr;
    if (graph &&
        SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))))
        sink->Release();  // the graph outlives its membership; keep no reference
    // Leaving the graph clears the sink, after which NotifyEvent drops events.
    sink_.store(graph ? sink : nullptr, std::memory_order_release);
    graphName_ = name ? std::u16string(name) : std::u16string();
    return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPOLESTR* vendor) {
    if (!vendor) return E_POINTER;
    *vendor = nullptr;
    return E_NOTIMPL;
}

HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
    // Loaded once into a local, so the null check and the call use the same pointer even if
    // another thread changes sink_ in between.
    IMediaEventSink* sink = sink_.load(std::memory_order_acquire);
    if (!sink) return S_OK;
    // A completion event that names no sender is given this filter's IBaseFilter pointer, so the
    // receiver can tell which filter has finished.
    if (code == EC_COMPLETE && param2 == 0)
        param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink->Notify(code, param1, param2);
}
