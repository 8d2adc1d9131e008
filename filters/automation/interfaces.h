#pragma once
// The automation interfaces of a filter object: the effect's own dual interface
// (IZKEMaze, IZKEAging, ...), the common interfaces IZKMCommon1 and IZKMCommon,
// and the name interface IFilterDisplayName.

#include "platform/com/dispatch.h"
#include "resources/identifiers.h"

namespace zk {

using res::IID_IFilterDisplayName;
using res::IID_IZKMCommon;
using res::IID_IZKMCommon1;

// The pack's own one-method interface answering the filter's display name.
struct IFilterDisplayName : IUnknown {
    // A new BSTR the caller frees.
    virtual HRESULT GetDisplayName(BSTR* pName) = 0;

  protected:
    ~IFilterDisplayName() = default;
};

// Every effect interface has this method table after IDispatch; each filter
// answers it under its own interface identifier. The properties are those of
// the filter's settings table, reached by DISPID: gets answer the stored value
// (VARIANT_BOOL properties -1 or 0), puts clamp and never fail. An unknown DISPID
// gives DISP_E_MEMBERNOTFOUND.
struct IZKEffect : IDispatch {
    virtual HRESULT GetProperty(DISPID dispid, LONG* pVal) = 0;
    virtual HRESULT PutProperty(DISPID dispid, LONG newVal) = 0;
    // The Bump Map's caller-supplied height map; E_NOTIMPL for the other effects.
    virtual HRESULT SetMapBuffer(BYTE* pBuffer, LONG lWidth, LONG lHeight) = 0;

  protected:
    ~IZKEffect() = default;
};

// Members 1 to 28 of the common interface (dispatchable, not dual). Pin indexes
// must be 0.
struct IZKMCommon1 : IDispatch {
    virtual HRESULT get_FilterName(BSTR* pName) = 0;
    virtual HRESULT ExportSettings(BSTR FileName) = 0;
    virtual HRESULT ImportSettings(BSTR FileName) = 0;
    virtual HRESULT LoadSettings() = 0;
    virtual HRESULT CommitSettings() = 0;
    virtual HRESULT LoadFromMemory(BYTE* pMem) = 0;
    virtual HRESULT WriteToMemory(BYTE* pMem, LONG* lSize) = 0;
    virtual HRESULT get_FilterState(LONG* pVal) = 0;
    virtual HRESULT get_InputPinsCount(LONG* pVal) = 0;
    virtual HRESULT get_OutputPinsCount(LONG* pVal) = 0;
    virtual HRESULT get_InputPinName(LONG nPinIndex, BSTR* pName) = 0;
    virtual HRESULT get_OutputPinName(LONG nPinIndex, BSTR* pName) = 0;
    virtual HRESULT get_IsNELMInputPinConnected(LONG nPinIndex, VARIANT_BOOL* pVal) = 0;
    virtual HRESULT get_IsNELMOutputPinConnected(LONG nPinIndex, VARIANT_BOOL* pVal) = 0;
    virtual HRESULT get_InputPinStreamType(LONG nPinIndex, LONG* pVal) = 0;
    virtual HRESULT get_OutputPinStreamType(LONG nPinIndex, LONG* pVal) = 0;
    virtual HRESULT get_InWidth(LONG nPinIndex, LONG* pVal) = 0;
    virtual HRESULT get_InHeight(LONG nPinIndex, LONG* pVal) = 0;
    virtual HRESULT get_OutWidth(LONG nPinIndex, LONG* pVal) = 0;
    virtual HRESULT get_OutHeight(LONG nPinIndex, LONG* pVal) = 0;
    virtual HRESULT get_InBits(LONG nPinIndex, LONG* pVal) = 0;
    virtual HRESULT get_OutBits(LONG nPinIndex, LONG* pVal) = 0;
    virtual HRESULT get_InChannels(LONG nPinIndex, LONG* pVal) = 0;
    virtual HRESULT get_OutChannels(LONG nPinIndex, LONG* pVal) = 0;
    virtual HRESULT get_InBitsPerSample(LONG nPinIndex, LONG* pVal) = 0;
    virtual HRESULT get_OutBitsPerSample(LONG nPinIndex, LONG* pVal) = 0;
    virtual HRESULT get_InSamplesPerSec(LONG nPinIndex, LONG* pVal) = 0;
    virtual HRESULT get_OutSamplesPerSec(LONG nPinIndex, LONG* pVal) = 0;

  protected:
    ~IZKMCommon1() = default;
};

// Members 29 to 31.
struct IZKMCommon : IZKMCommon1 {
    virtual HRESULT get_InputAspectRatioX(LONG nPinIndex, LONG* AspectRatioX) = 0;
    virtual HRESULT get_InputAspectRatioY(LONG nPinIndex, LONG* AspectRatioY) = 0;
    virtual HRESULT get_InputPinStreamSubType(LONG nPinIndex, BSTR* pName) = 0;

  protected:
    ~IZKMCommon() = default;
};

}  // namespace zk
