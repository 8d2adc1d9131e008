/*
 * Exposes an effect's settings as COM properties, using the descriptor to turn a DISPID into a
 * field index. Direct callers use GetProperty and PutProperty; calls by DISPID arrive at
 * InvokeMember, which sorts them by kind and forwards to the same two members or to SetMapBuffer.
 */
#include "filters/automation/effect_dispatch.h"

namespace zk {

EffectDispatch::EffectDispatch(IUnknown* owner, Effect& effect, const IID& iid,
                               TypeLibLoader loader, EffectMethods methods)
    : OwnedDispatch(owner, iid, loader), effect_(effect), iid_(iid), methods_(methods) {}

HRESULT EffectDispatch::GetProperty(DISPID dispid, LONG* pVal) {
    const int field = effect_.descriptor().findDispid(dispid);
    if (field < 0) return DISP_E_MEMBERNOTFOUND;
    if (!pVal) return E_POINTER;
    const int32_t value = effect_.get(field);
    // COM's true is -1, so a Bool setting stored as 1 is returned as -1, while other types pass
    // through as they are.
    if (effect_.descriptor().settings[field].type == SettingType::Bool)
        *pVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    else
        *pVal = value;
    return S_OK;
}

HRESULT EffectDispatch::PutProperty(DISPID dispid, LONG newVal) {
    const int field = effect_.descriptor().findDispid(dispid);
    if (field < 0) return DISP_E_MEMBERNOTFOUND;
    // Nothing is reported back from put, so S_OK means that the property exists, not that the
    // value was taken as given.
    effect_.put(field, newVal);
    return S_OK;
}

HRESULT EffectDispatch::SetMapBuffer(BYTE* pBuffer, LONG lWidth, LONG lHeight) {
    if (!methods_.setMapBuffer) return E_NOTIMPL;
    try {
        return methods_.setMapBuffer(effect_, pBuffer, lWidth, lHeight);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT EffectDispatch::InvokeMember(const com::FuncDesc& member, std::span<VARIANT> args,
                                     VARIANT* retval) {
    try {
        switch (member.kind) {
            case INVOKE_PROPERTYGET: {
                LONG value = 0;
                HRESULT hr = GetProperty(member.memid, &value);
                if (FAILED(hr)) return hr;
                const com::ParamDesc* out = member.retval();
                if (out && out->vt == VT_BOOL) {
                    retval->vt = VT_BOOL;
                    // The narrowing loses nothing for a Bool setting, since GetProperty yields
                    // only 0 or -1.
                    retval->boolVal = static_cast<VARIANT_BOOL>(value);
                } else {
                    // Every other declared type, enumerations included, goes out as a plain 32-bit
                    // integer.
                    retval->vt = VT_I4;
                    retval->lVal = value;
                }
                return hr;
            }
            case INVOKE_PROPERTYPUT: {
                const VARIANT& v = args[0];
                // The union member must match vt: a VT_BOOL fills only 16 bits, so reading lVal
                // could pick up stray upper bits. VARIANT_TRUE reaches PutProperty as -1.
                return PutProperty(member.memid, v.vt == VT_BOOL ? LONG{v.boolVal} : v.lVal);
            }
            default:
                if (member.name == "SetMapBuffer")
                    return SetMapBuffer(args[0].pbVal, args[1].lVal, args[2].lVal);
                return DISP_E_MEMBERNOTFOUND;
        }
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace zk
