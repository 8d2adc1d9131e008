/*
 * Answers automation calls on two routes: early-bound callers use the typed members directly,
 * while late-bound ones go through GetIDsOfNames and Invoke, where support_ does the work with
 * InvokeMember as the way back into this object. Identity and lifetime belong to owner_. The
 * settings stores are not part of construction and arrive through setStores.
 */
#pragma once
// IZKMCommon (with IZKMCommon1, the same object): the filter's name, its pins'
// names, connections and formats, its graph state, and the settings stores.
// It lives inside the filter object and hands its IUnknown calls to the owner.

#include "framework/automation/dispatch_support.h"
#include "framework/automation/filter_host.h"
#include "framework/automation/interfaces.h"

namespace zk {

// IInvokeTarget is a private base, so outside code cannot treat this object as a target; Invoke,
// being a member, can still pass it as one.
class CommonDispatch final : public IZKMCommon, private com::IInvokeTarget {
public:
    // name and host are kept as references, so both must outlive this object.
    CommonDispatch(IUnknown* owner, IFilterDisplayName& name, FilterHost& host,
                   TypeLibLoader loader);

    // The stores the settings members use; null answers E_NOTIMPL.
    void setStores(SettingsStores* stores) { stores_ = stores; }

    // A query for IUnknown made here gives the same pointer as one made on the owner, which is the
    // COM rule of identity.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return owner_->QueryInterface(riid, ppv);
    }
    // No count is kept here. The last Release acts on the owner, so nothing may touch this object
    // after it.
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }

    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        return support_.getTypeInfoCount(pctinfo);
    }
    // The locale is dropped here and in the two calls below, so it cannot change which names or
    // types are found.
    HRESULT GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
        return support_.getTypeInfo(iTInfo, ppTInfo);
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return support_.getIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, UINT* argErr) override {
        return support_.invoke(*this, member, riid, flags, params, result, excep, argErr);
    }

    // These overrides take their vtable slots from the interface, so reordering them does not
    // affect callers, while a changed signature stops the build.
    HRESULT get_FilterName(BSTR* pName) override;
    HRESULT ExportSettings(BSTR FileName) override;
    HRESULT ImportSettings(BSTR FileName) override;
    HRESULT LoadSettings() override;
    HRESULT CommitSettings() override;
    HRESULT LoadFromMemory(BYTE* pMem) override;
    HRESULT WriteToMemory(BYTE* pMem, LONG* lSize) override;
    HRESULT get_FilterState(LONG* pVal) override;
    HRESULT get_InputPinsCount(LONG* pVal) override;
    HRESULT get_OutputPinsCount(LONG* pVal) override;
    HRESULT get_InputPinName(LONG nPinIndex, BSTR* pName) override;
    HRESULT get_OutputPinName(LONG nPinIndex, BSTR* pName) override;
    HRESULT get_IsNELMInputPinConnected(LONG nPinIndex, VARIANT_BOOL* pVal) override;
    HRESULT get_IsNELMOutputPinConnected(LONG nPinIndex, VARIANT_BOOL* pVal) override;
    HRESULT get_InputPinStreamType(LONG nPinIndex, LONG* pVal) override;
    HRESULT get_OutputPinStreamType(LONG nPinIndex, LONG* pVal) override;
    HRESULT get_InWidth(LONG nPinIndex, LONG* pVal) override;
    HRESULT get_InHeight(LONG nPinIndex, LONG* pVal) override;
    HRESULT get_OutWidth(LONG nPinIndex, LONG* pVal) override;
    HRESULT get_OutHeight(LONG nPinIndex, LONG* pVal) override;
    HRESULT get_InBits(LONG nPinIndex, LONG* pVal) override;
    HRESULT get_OutBits(LONG nPinIndex, LONG* pVal) override;
    HRESULT get_InChannels(LONG nPinIndex, LONG* pVal) override;
    HRESULT get_OutChannels(LONG nPinIndex, LONG* pVal) override;
    HRESULT get_InBitsPerSample(LONG nPinIndex, LONG* pVal) override;
    HRESULT get_OutBitsPerSample(LONG nPinIndex, LONG* pVal) override;
    HRESULT get_InSamplesPerSec(LONG nPinIndex, LONG* pVal) override;
    HRESULT get_OutSamplesPerSec(LONG nPinIndex, LONG* pVal) override;
    HRESULT get_InputAspectRatioX(LONG nPinIndex, LONG* AspectRatioX) override;
    HRESULT get_InputAspectRatioY(LONG nPinIndex, LONG* AspectRatioY) override;
    HRESULT get_InputPinStreamSubType(LONG nPinIndex, BSTR* pName) override;

private:
    // Two pin sides times three measures match the six getters from get_InWidth to get_OutBits.
    enum class Measure { Width, Height, Bits };

    HRESULT pinName(PinSide side, LONG index, BSTR* name);
    HRESULT pinConnected(PinSide side, LONG index, VARIANT_BOOL* value);
    HRESULT pinFormat(PinSide side, Measure measure, LONG index, LONG* value);
    HRESULT InvokeMember(const com::FuncDesc& member, std::span<VARIANT> args,
                         VARIANT* retval) override;

    // A plain pointer: a counted reference held here would form a cycle and keep the owner's count
    // from reaching zero.
    IUnknown* owner_;
    IFilterDisplayName& name_;
    FilterHost& host_;
    SettingsStores* stores_ = nullptr;
    DispatchSupport support_;
};

}  // namespace zk
