/*
 * Answers the IDispatch calls of an interface from one ITypeInfo, loaded on first use and kept in
 * an atomic pointer. The three calls that need type information go through cached(), which loads
 * it without a lock and settles races with a compare-exchange. The cache owns one reference,
 * released in the destructor.
 */
#include "filters/automation/dispatch_support.h"

namespace zk {

DispatchSupport::~DispatchSupport() {
    if (ITypeInfo* info = cache_.exchange(nullptr)) info->Release();
}

HRESULT DispatchSupport::cached(ITypeInfo*& info) {
    info = cache_.load(std::memory_order_acquire);
    if (info) return S_OK;
    ComPtr<ITypeLib> lib;
    HRESULT hr = loader_(lib.put());
    if (FAILED(hr)) return hr;
    ComPtr<ITypeInfo> loaded;
    hr = lib->GetTypeInfoOfGuid(iid_, loaded.put());
    if (FAILED(hr)) return hr;
    // Two threads may load at once: the first to store wins, the other's copy goes.
    ITypeInfo* expected = nullptr;
    ITypeInfo* mine = loaded.get();
    // On success the cache takes over the reference held by loaded, so detach() stops the ComPtr
    // from releasing it. On failure expected receives the winner's pointer, and loaded releases
    // the spare copy on return.
    if (cache_.compare_exchange_strong(expected, mine, std::memory_order_acq_rel)) {
        loaded.detach();
        info = mine;
    } else {
        info = expected;
    }
    return S_OK;
}

HRESULT DispatchSupport::getTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT DispatchSupport::getTypeInfo(UINT index, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    ITypeInfo* cachedInfo = nullptr;
    if (HRESULT hr = cached(cachedInfo); FAILED(hr)) return hr;
    // cached() lends its pointer without a reference, so the caller needs one of its own to
    // release.
    cachedInfo->AddRef();
    *info = cachedInfo;
    return S_OK;
}

HRESULT DispatchSupport::getIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) {
    ITypeInfo* info = nullptr;
    if (HRESULT hr = cached(info); FAILED(hr)) return hr;
    return info->GetIDsOfNames(names, count, ids);
}

HRESULT DispatchSupport::invoke(com::IInvokeTarget& target, DISPID member, REFIID riid, WORD flags,
                                DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                                UINT* argErr) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* info = nullptr;
    if (HRESULT hr = cached(info); FAILED(hr)) return hr;
    // The target is passed along so that the type information can call back into the object's
    // InvokeMember.
    return info->Invoke(&target, member, flags, params, result, excep, argErr);
}

}  // namespace zk
