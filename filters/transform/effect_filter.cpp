/*
 * Joins one effect to the filter graph: it builds persistence and automation around the effect,
 * routes interface requests to them, runs the effect on 24-bit frames and reports pin and graph
 * facts to the automation side. Construction can fail through an HRESULT and leave parts missing,
 * so interface lookup tests for them and CreateInstance destroys such a filter. The filter holds
 * the worker pool and the effect only a raw pointer to it, so the pool is changed only while
 * stopped.
 */
#include "filters/transform/effect_filter.h"

#include <exception>

namespace zk {

// The display name doubles as the object name; descriptor texts are literals, so
// the view's data is terminated.
EffectFilter::EffectFilter(const FilterClass& filterClass, IUnknown* outer, HRESULT* phr)
    : EffectFilterBase(filterClass.descriptor.displayName.data(), outer, filterClass.ids.filter,
                       filterClass.create(), phr),
      class_(filterClass),
      hostOptions_(GetOwner(), *this) {
    // An exception caught here leaves a constructed object that the caller can still destroy.
    // Persistence is made first because automation is handed a plain pointer to it.
    try {
        persistence_ =
            std::make_unique<FilterPersistence>(GetOwner(), effect(), filterClass.ids.filter);
        automation_ = std::make_unique<FilterAutomation>(
            GetOwner(), effect(), static_cast<FilterHost&>(*this), filterClass);
        automation_->setStores(persistence_.get());
    } catch (const std::exception&) {
        if (phr) *phr = E_FAIL;
    }
}

EffectFilter::~EffectFilter() {
    effect().setSliceExecutor(nullptr);  // the pool goes before the effect
}

// ---- IZKHostOptions -------------------------------------------------------

HRESULT EffectFilter::HostOptions::SetGeneratorSeed(ULONG seed) {
    Effect& effect = filter_.effect();
    // S_FALSE is still a success code, so a host can tell an effect without a generator from a
    // failure.
    if (!effect.hasGenerator()) return S_FALSE;
    effect.seedGenerator(static_cast<uint32_t>(seed));
    return S_OK;
}

HRESULT EffectFilter::HostOptions::SetThreadCount(LONG threads) {
    if (threads < 0) return E_INVALIDARG;
    CAutoLock lock(*filter_.FilterLock());
    if (!filter_.IsStopped()) return VFW_E_NOT_STOPPED;
    try {
        std::shared_ptr<SliceExecutor> pool;
        // A count of 1 leaves the pool null, so the effect gets no executor; 0 and counts above 1
        // are passed on unchanged.
        if (threads != 1)
            pool = filter_.sharedThreads_ ? sharedThreadPool(static_cast<int>(threads))
                                          : makeThreadPoolExecutor(static_cast<int>(threads));
        // The effect is switched over before the assignment lets go of the old pool, so it is not
        // left pointing at a destroyed one. If making the pool throws, the old one stays in use.
        filter_.effect().setSliceExecutor(pool.get());
        filter_.slicePool_ = std::move(pool);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT EffectFilter::HostOptions::SetSharedThreads(BOOL shared) {
    CAutoLock lock(*filter_.FilterLock());
    if (!filter_.IsStopped()) return VFW_E_NOT_STOPPED;
    // The next SetThreadCount reads this choice; a pool already set stays as it is.
    filter_.sharedThreads_ = shared != 0;
    return S_OK;
}

HRESULT EffectFilter::HostOptions::SetCommitOnDestroy(BOOL commit) {
    if (!filter_.persistence_) return E_UNEXPECTED;
    filter_.persistence_->setCommitOnDestroy(commit != 0);
    return S_OK;
}

IUnknown* EffectFilter::CreateInstance(const FilterClass& filterClass, IUnknown* outer,
                                       HRESULT* phr) {
    HRESULT hr = S_OK;
    EffectFilter* filter = nullptr;
    try {
        filter = new EffectFilter(filterClass, outer, &hr);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (const std::exception&) {
        hr = E_FAIL;
    }
    // The constructor can return normally and still report failure in hr; nobody else holds the
    // filter yet, so it is deleted directly.
    if (filter && FAILED(hr)) {
        delete filter;
        filter = nullptr;
    }
    if (phr) *phr = hr;
    if (!filter) return nullptr;
    IUnknown* unknown = filter->NonDelegatingUnknown();
    unknown->AddRef();
    return unknown;
}

ComPtr<IBaseFilter> EffectFilter::Create(const FilterClass& filterClass, HRESULT* phr) {
    IUnknown* unknown = CreateInstance(filterClass, nullptr, phr);
    if (!unknown) return {};
    ComPtr<IBaseFilter> filter;
    const HRESULT hr = unknown->QueryInterface(IID_IBaseFilter, filter.putVoid());
    // On success the interface pointer has its own reference, so the creation reference is
    // dropped; after a failed query this release destroys the filter.
    unknown->Release();
    if (phr) *phr = hr;
    return filter;
}

HRESULT EffectFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (automation_) {
        const HRESULT hr = automation_->query(riid, ppv);
        // Only E_NOINTERFACE passes the request on; success or a different failure is final.
        if (hr != E_NOINTERFACE) return hr;
    }
    if (persistence_) {
        const HRESULT hr = persistence_->query(riid, ppv);
        if (hr != E_NOINTERFACE) return hr;
    }
    if (riid == IID_IZKHostOptions)
        return GetInterface(static_cast<IZKHostOptions*>(&hostOptions_), ppv);
    return EffectFilterBase::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT EffectFilter::Transform24(IMediaSample* in, IMediaSample* out) {
    ConstFrameView from;
    FrameView to;
    const HRESULT hr = FrameViews(in, out, 24, from, to);
    if (FAILED(hr)) return hr;
    try {
        effect().transform24(from, to);
    } catch (const std::exception&) {
        return E_FAIL;
    }
    return SampleLength(in, out);
}

// ---- FilterHost -----------------------------------------------------------

CBasePin* EffectFilter::existingPin(PinSide side) const {
    // Reads the pins without creating them, so a question asked before the first pin request sees
    // null.
    return side == PinSide::Input ? static_cast<CBasePin*>(InputPin())
                                  : static_cast<CBasePin*>(OutputPin());
}

bool EffectFilter::pinExists(PinSide side) {
    return existingPin(side) != nullptr;
}

HRESULT EffectFilter::pinName(PinSide side, std::u16string& name) {
    CBasePin* pin = existingPin(side);
    if (!pin) return E_FAIL;
    PIN_INFO info{};
    const HRESULT hr = pin->QueryPinInfo(&info);
    if (FAILED(hr)) return hr;
    // QueryPinInfo adds a reference to the filter it names; keeping it would stop the filter from
    // being destroyed.
    if (info.pFilter) info.pFilter->Release();
    name = info.achName;
    return S_OK;
}

bool EffectFilter::pinConnected(PinSide side) {
    CBasePin* pin = existingPin(side);
    return pin && pin->IsConnected();
}

bool EffectFilter::connectionFormat(PinSide side, VideoFormat& format) {
    CBasePin* pin = existingPin(side);
    if (!pin) return false;
    AM_MEDIA_TYPE type{};
    if (pin->ConnectionMediaType(&type) != S_OK) return false;
    const auto vih = videoInfoOf(type);
    FreeMediaType(type);
    if (!vih) return false;
    // The height keeps its sign: a top-down type of 640 by 480 gives -480.
    format = {vih->bmiHeader.biWidth, vih->bmiHeader.biHeight, vih->bmiHeader.biBitCount};
    return true;
}

// Reports the graph's state, not the filter's own: 0 stopped, 1 paused, 2 running, waiting up to
// 1000 ms for a change to finish. Without a graph the answer is 0; a graph lacking either
// interface gives E_NOINTERFACE in place of a state.
int32_t EffectFilter::filterState() {
    IFilterGraph* graph = Graph();
    if (!graph) return 0;
    ComPtr<IGraphBuilder> builder;
    ComPtr<IMediaControl> control;
    if (FAILED(graph->QueryInterface(IID_IGraphBuilder, builder.putVoid())) || !builder ||
        FAILED(builder->QueryInterface(IID_IMediaControl, control.putVoid())) || !control)
        return E_NOINTERFACE;
    LONG state = 0;
    // A graph that cannot tell its state counts as stopped.
    if (FAILED(control->GetState(1000, &state))) return 0;
    return state;
}

}  // namespace zk
