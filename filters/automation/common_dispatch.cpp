/*
 * Implements the filter-wide queries and the settings calls, for direct COM callers and for calls
 * by DISPID. Queries check their out-pointer and pin index first; calls into the host, the name
 * object and the settings stores then run inside guarded(), so their exceptions come back as
 * E_FAIL. Calls by DISPID enter through InvokeMember, which runs the same members on local
 * out-values and then moves one of them into the result VARIANT. The settings members answer
 * E_NOTIMPL until setStores has supplied a store.
 */
#include "filters/automation/common_dispatch.h"

namespace zk {
namespace {

// Runs a member, turning an exception into E_FAIL.
template <class F>
HRESULT guarded(F&& f) {
    // A C++ exception must not cross a COM method boundary, where the caller may be another
    // language. The HRESULT of the callable passes through unchanged, success codes such as
    // S_FALSE included.
    try {
        return f();
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace

HRESULT CommonDispatch::answerOne(LONG nPinIndex, LONG* pVal) {
    // The pointer is tested before the index: index 3 with a null pointer gives E_POINTER, and
    // index 3 with a good pointer gives E_INVALIDARG and leaves *pVal untouched.
    if (!pVal) return E_POINTER;
    if (nPinIndex != 0) return E_INVALIDARG;
    *pVal = 1;
    return S_OK;
}

CommonDispatch::CommonDispatch(IUnknown* owner, IFilterDisplayName& name, FilterHost& host,
                               TypeLibLoader loader)
    : OwnedDispatch(owner, IID_IZKMCommon, loader), name_(name), host_(host) {}

HRESULT CommonDispatch::get_FilterName(BSTR* pName) {
    if (!pName) return E_POINTER;
    return guarded([&] { return name_.GetDisplayName(pName); });
}

HRESULT CommonDispatch::ExportSettings(BSTR FileName) {
    // The store is tested on each call because setStores can change it after construction.
    return stores_ ? guarded([&] { return stores_->exportSettings(FileName); }) : E_NOTIMPL;
}
HRESULT CommonDispatch::ImportSettings(BSTR FileName) {
    return stores_ ? guarded([&] { return stores_->importSettings(FileName); }) : E_NOTIMPL;
}
HRESULT CommonDispatch::LoadSettings() {
    return stores_ ? guarded([&] { return stores_->loadSettings(); }) : E_NOTIMPL;
}
HRESULT CommonDispatch::CommitSettings() {
    return stores_ ? guarded([&] { return stores_->commitSettings(); }) : E_NOTIMPL;
}
HRESULT CommonDispatch::LoadFromMemory(BYTE* pMem) {
    return stores_ ? guarded([&] { return stores_->loadFromMemory(pMem); }) : E_NOTIMPL;
}
HRESULT CommonDispatch::WriteToMemory(BYTE* pMem, LONG* lSize) {
    return stores_ ? guarded([&] { return stores_->writeToMemory(pMem, lSize); }) : E_NOTIMPL;
}

HRESULT CommonDispatch::get_FilterState(LONG* pVal) {
    if (!pVal) return E_POINTER;
    return guarded([&] {
        *pVal = host_.filterState();
        return S_OK;
    });
}

HRESULT CommonDispatch::pinName(PinSide side, LONG index, BSTR* name) {
    if (!name) return E_POINTER;
    if (index != 0) return E_INVALIDARG;
    return guarded([&] {
        // Each pin query has its own answer for a missing pin: E_FAIL here, S_FALSE in
        // pinConnected, and -1 with S_OK in pinFormat.
        if (!host_.pinExists(side)) return E_FAIL;
        std::u16string text;
        // The text lives only in this lambda, so the caller receives a separate BSTR, built with
        // an explicit length, and has to free it.
        if (HRESULT hr = host_.pinName(side, text); FAILED(hr)) return hr;
        *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *name ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT CommonDispatch::pinConnected(PinSide side, LONG index, VARIANT_BOOL* value) {
    if (!value) return E_POINTER;
    if (index != 0) return E_INVALIDARG;
    return guarded([&] {
        // S_FALSE counts as success under FAILED(), so InvokeMember still fills its result, using
        // the VARIANT_FALSE its flag started with.
        if (!host_.pinExists(side)) return S_FALSE;  // value left as the caller had it
        *value = com::toVariantBool(host_.pinConnected(side));
        return S_OK;
    });
}

HRESULT CommonDispatch::pinFormat(PinSide side, Measure measure, LONG index, LONG* value) {
    if (!value) return E_POINTER;
    if (index != 0) return E_INVALIDARG;
    return guarded([&] {
        VideoFormat format;
        // The format is asked for only when the pin exists. No pin and no connection format look
        // the same to the caller: -1 with success.
        if (!host_.pinExists(side) || !host_.connectionFormat(side, format)) {
            *value = -1;
            return S_OK;
        }
        *value = measure == Measure::Width    ? format.width
                 : measure == Measure::Height ? format.height
                                              : format.bitCount;
        return S_OK;
    });
}

HRESULT CommonDispatch::InvokeMember(const com::FuncDesc& member, std::span<VARIANT> args,
                                     VARIANT* retval) {
    // Out-values of the members, moved into `retval` by the declared type.
    LONG number = 0;
    // These starting values matter: a member may succeed without writing its out-value, and a null
    // text can be freed without harm.
    VARIANT_BOOL flag = VARIANT_FALSE;
    BSTR text = nullptr;
    // Members without arguments get 0 here and ignore it. For members whose first argument is a
    // string or pointer, this reads the same union storage as a number, and their cases don't use
    // it.
    const LONG pin = args.empty() ? 0 : args[0].lVal;
    HRESULT hr = E_NOTIMPL;
    // clang-format off
    switch (member.memid) {
        // Each case must fill the local that matches the return type declared for that memid,
        // because the code after the switch picks the local by the declared type alone.
        case 1: hr = get_FilterName(&text); break;
        case 2: hr = ExportSettings(args[0].bstrVal); break;
        case 3: hr = ImportSettings(args[0].bstrVal); break;
        case 4: hr = LoadSettings(); break;
        case 5: hr = CommitSettings(); break;
        case 6: hr = LoadFromMemory(args[0].pbVal); break;
        case 7: hr = WriteToMemory(args[0].pbVal, args[1].plVal); break;
        case 8: hr = get_FilterState(&number); break;
        case 9: hr = get_InputPinsCount(&number); break;
        case 10: hr = get_OutputPinsCount(&number); break;
        case 11: hr = get_InputPinName(pin, &text); break;
        case 12: hr = get_OutputPinName(pin, &text); break;
        case 13: hr = get_IsNELMInputPinConnected(pin, &flag); break;
        case 14: hr = get_IsNELMOutputPinConnected(pin, &flag); break;
        case 15: hr = get_InputPinStreamType(pin, &number); break;
        case 16: hr = get_OutputPinStreamType(pin, &number); break;
        case 17: hr = get_InWidth(pin, &number); break;
        case 18: hr = get_InHeight(pin, &number); break;
        case 19: hr = get_OutWidth(pin, &number); break;
        case 20: hr = get_OutHeight(pin, &number); break;
        case 21: hr = get_InBits(pin, &number); break;
        case 22: hr = get_OutBits(pin, &number); break;
        case 23: hr = get_InChannels(pin, &number); break;
        case 24: hr = get_OutChannels(pin, &number); break;
        case 25: hr = get_InBitsPerSample(pin, &number); break;
        case 26: hr = get_OutBitsPerSample(pin, &number); break;
        case 27: hr = get_InSamplesPerSec(pin, &number); break;
        case 28: hr = get_OutSamplesPerSec(pin, &number); break;
        case 29: hr = get_InputAspectRatioX(pin, &number); break;
        case 30: hr = get_InputAspectRatioY(pin, &number); break;
        case 31: hr = get_InputPinStreamSubType(pin, &text); break;
        default: return DISP_E_MEMBERNOTFOUND;
    }
    // clang-format on
    const com::ParamDesc* out = member.retval();
    // Without a declared return value nobody would take over the string, so it is freed here; on
    // the success path below, ownership passes to retval.
    if (FAILED(hr) || !out) {
        SysFreeString(text);
        return hr;
    }
    retval->vt = out->vt;
    if (out->vt == VT_BSTR)
        retval->bstrVal = text;
    else if (out->vt == VT_BOOL)
        retval->boolVal = flag;
    else
        retval->lVal = number;
    // Returns hr rather than S_OK so that S_FALSE from pinConnected reaches the caller.
    return hr;
}

}  // namespace zk
