/*
 * Routes a wide COM interface into a few private helpers. Most pin getters are one-line forwards
 * that fix the side, and for formats the measure, and leave pointer and index checks to the
 * helper. A call through IDispatch goes from OwnedDispatch to the type information and comes back
 * through InvokeMember, which calls these same members. The object shares the host and name object
 * with its owner and keeps only references to them, so both must outlive it.
 */
#pragma once
// IZKMCommon (with IZKMCommon1, the same object): the filter's name, its pins'
// names, connections and formats, its graph state, and the settings stores.
// It lives inside the filter object and hands its IUnknown calls to the owner.

#include "filters/automation/dispatch_support.h"
#include "filters/automation/filter_host.h"
#include "filters/automation/interfaces.h"

namespace zk {

class CommonDispatch final : public OwnedDispatch<IZKMCommon> {
  public:
    // The owner goes to the base class. The loader is only stored here; the type library is loaded
    // by the first dispatch call that needs it.
    CommonDispatch(IUnknown* owner, IFilterDisplayName& name, FilterHost& host,
                   TypeLibLoader loader);

    // The stores the settings members use; null answers E_NOTIMPL.
    void setStores(SettingsStores* stores) { stores_ = stores; }

    HRESULT get_FilterName(BSTR* pName) override;
    HRESULT ExportSettings(BSTR FileName) override;
    HRESULT ImportSettings(BSTR FileName) override;
    HRESULT LoadSettings() override;
    HRESULT CommitSettings() override;
    HRESULT LoadFromMemory(BYTE* pMem) override;
    HRESULT WriteToMemory(BYTE* pMem, LONG* lSize) override;
    HRESULT get_FilterState(LONG* pVal) override;
    // A count has no pin index, so it passes 0, the one index answerOne accepts, and always yields
    // 1 for a non-null pointer.
    HRESULT get_InputPinsCount(LONG* pVal) override { return answerOne(0, pVal); }
    HRESULT get_OutputPinsCount(LONG* pVal) override { return answerOne(0, pVal); }
    HRESULT get_InputPinName(LONG i, BSTR* p) override { return pinName(PinSide::Input, i, p); }
    HRESULT get_OutputPinName(LONG i, BSTR* p) override { return pinName(PinSide::Output, i, p); }
    // On S_FALSE, for a missing pin, *p keeps the caller's value, so a direct caller should set it
    // beforehand or check for S_OK.
    HRESULT get_IsNELMInputPinConnected(LONG i, VARIANT_BOOL* p) override {
        return pinConnected(PinSide::Input, i, p);
    }
    HRESULT get_IsNELMOutputPinConnected(LONG i, VARIANT_BOOL* p) override {
        return pinConnected(PinSide::Output, i, p);
    }
    // Answers 1 for index 0 without asking the host, so the result doesn't depend on whether the
    // pin exists or is connected.
    HRESULT get_InputPinStreamType(LONG i, LONG* p) override { return answerOne(i, p); }
    HRESULT get_OutputPinStreamType(LONG i, LONG* p) override { return answerOne(i, p); }
    // The size and bit-depth getters report -1 with S_OK when the pin has no connection format, so
    // success alone doesn't mean a usable number.
    HRESULT get_InWidth(LONG i, LONG* p) override {
        return pinFormat(PinSide::Input, Measure::Width, i, p);
    }
    HRESULT get_InHeight(LONG i, LONG* p) override {
        return pinFormat(PinSide::Input, Measure::Height, i, p);
    }
    HRESULT get_OutWidth(LONG i, LONG* p) override {
        return pinFormat(PinSide::Output, Measure::Width, i, p);
    }
    HRESULT get_OutHeight(LONG i, LONG* p) override {
        return pinFormat(PinSide::Output, Measure::Height, i, p);
    }
    HRESULT get_InBits(LONG i, LONG* p) override {
        return pinFormat(PinSide::Input, Measure::Bits, i, p);
    }
    HRESULT get_OutBits(LONG i, LONG* p) override {
        return pinFormat(PinSide::Output, Measure::Bits, i, p);
    }
    // Audio and aspect-ratio queries: these video filters do not answer them.
    HRESULT get_InChannels(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_OutChannels(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_InBitsPerSample(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_OutBitsPerSample(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_InSamplesPerSec(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_OutSamplesPerSec(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_InputAspectRatioX(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_InputAspectRatioY(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_InputPinStreamSubType(LONG, BSTR*) override { return E_NOTIMPL; }

  private:
    // pinFormat tests for Width and Height and treats any other value as Bits, so a new measure
    // needs its own branch there.
    enum class Measure { Width, Height, Bits };

    // Pin counts and stream types: one video pin each way.
    static HRESULT answerOne(LONG nPinIndex, LONG* pVal);
    HRESULT pinName(PinSide side, LONG index, BSTR* name);
    HRESULT pinConnected(PinSide side, LONG index, VARIANT_BOOL* value);
    HRESULT pinFormat(PinSide side, Measure measure, LONG index, LONG* value);
    // Reached only through the dispatch path; its switch on memid must stay in step with the type
    // library.
    HRESULT InvokeMember(const com::FuncDesc& member, std::span<VARIANT> args,
                         VARIANT* retval) override;

    IFilterDisplayName& name_;
    FilterHost& host_;
    // Not owned: nothing here deletes it, so it must stay valid until it is replaced or cleared
    // through setStores.
    SettingsStores* stores_ = nullptr;
};

}  // namespace zk
