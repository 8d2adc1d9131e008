/*
 * Prepares automation calls on a filter object and makes them later. The builders resolve a member
 * name to its DISPID and pack the arguments, so an unknown name or a bad property value is
 * reported before any call is made. The finished AutomationCall then goes to invoke, which
 * supplies what a property put needs and reduces the outcome to one HRESULT.
 */
#include "hosts/cli/automation_calls.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "filters/automation/interfaces.h"
#include "hosts/cli/arguments.h"
#include "hosts/cli/errors.h"
#include "platform/com/type_info.h"

namespace zk::cli {
namespace {

// The member's DISPID; `unknown` is the usage error of a name the interface lacks.
DISPID memberId(IDispatch& dispatch, std::string_view effect, const std::string& name,
                const std::string& unknown) {
    // GetIDsOfNames takes pointers to mutable UTF-16 text, hence a local copy that lasts through
    // the call.
    std::u16string wide = com::utf16FromUtf8(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = dispatch.GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    // Only an unknown name is the user's mistake; other errors become a Failure with their code.
    if (hr == DISP_E_UNKNOWNNAME) throw UsageError(unknown);
    if (FAILED(hr))
        throw Failure("cannot look up " + name + " in effect " + std::string(effect) + ": " +
                      hresultHex(hr));
    return id;
}

// The description of member `id` called as `kind`, from the interface's type
// information; null when the interface has no such member.
const com::FuncDesc* memberDesc(IDispatch& dispatch, DISPID id, INVOKEKIND kind) {
    // The get and the put of a property share one DISPID, so the id alone is not enough and the
    // kind has to match as well.
    ComPtr<ITypeInfo> info;
    if (FAILED(dispatch.GetTypeInfo(0, 0, info.put())) || !info) return nullptr;
    const com::TypeDesc* desc = nullptr;
    if (FAILED(info->GetTypeDesc(&desc)) || !desc) return nullptr;
    // The description lives as long as the type library, which the filter's
    // dispatch keeps loaded.
    for (const com::FuncDesc& f : desc->funcs)
        if (f.memid == id && f.kind == kind) return &f;
    return nullptr;
}

VARIANT plain(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

}  // namespace

void requireReadableFile(const std::string& path) {
    // Opening is the whole test; nothing is read, and the file closes on return.
    std::ifstream file(path);
    if (!file) throw Failure("cannot read " + path + ": " + std::strerror(errno));
}

std::string hresultHex(HRESULT hr) {
    char text[16];
    // The cast prints the bit pattern of a negative HRESULT. The text takes 10 characters and a
    // terminator, which fits the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

ComPtr<IDispatch> dispatchOf(IUnknown* filter, std::string_view effect) {
    ComPtr<IDispatch> dispatch;
    const HRESULT hr = filter->QueryInterface(IID_IDispatch, dispatch.putVoid());
    if (FAILED(hr) || !dispatch)
        throw Failure("filter " + std::string(effect) +
                      " has no automation interface: " + hresultHex(hr));
    return dispatch;
}

// Looks the name up first, then finds the put's description, and lets the declared type of the
// value decide how the text is parsed. Nothing is changed in the filter until invoke runs the
// call.
AutomationCall propertyPut(IDispatch& dispatch, std::string_view effect, const PropertyStep& step) {
    AutomationCall call;
    call.target = ComPtr<IDispatch>(&dispatch);
    call.member = memberId(dispatch, effect, step.property,
                           "effect " + std::string(effect) + " has no setting " + step.property);
    call.flags = DISPATCH_PROPERTYPUT;
    const com::FuncDesc* put = memberDesc(dispatch, call.member, INVOKE_PROPERTYPUT);
    // The name exists but cannot be put, as with a method or a read-only property, so the message
    // differs from that for an unknown name.
    if (!put || put->params.empty())
        throw UsageError(step.property + " of effect " + std::string(effect) + " is not a setting");
    // Messages from here on use the spelling in the type information, which may differ in case
    // from what was typed.
    const std::string& name = put->name;
    call.what = name + "=" + step.value;
    // A put's new value is its last declared parameter.
    if (put->params.back().vt == VT_BOOL) {
        const std::optional<bool> value = parseBoolean(step.value);
        if (!value)
            throw UsageError("bad value '" + step.value + "' for " + name +
                             " (expected 0, 1, true or false)");
        VARIANT v = plain(VT_BOOL);
        // VARIANT_TRUE is -1 rather than 1, so the bool is converted, not assigned.
        v.boolVal = com::toVariantBool(*value);
        call.args.push_back(v);
    } else {
        const std::optional<int32_t> value = parseInteger(step.value);
        if (!value)
            throw UsageError("bad value '" + step.value + "' for " + name +
                             " (expected a 32-bit integer)");
        VARIANT v = plain(VT_I4);
        v.lVal = *value;
        call.args.push_back(v);
    }
    return call;
}

AutomationCall mapBufferCall(IDispatch& dispatch, std::string_view effect, const uint8_t* map,
                             int32_t width, int32_t height) {
    AutomationCall call;
    call.target = ComPtr<IDispatch>(&dispatch);
    call.member = memberId(dispatch, effect, "SetMapBuffer",
                           "--map: effect " + std::string(effect) +
                               " takes no map (its interface has no SetMapBuffer)");
    call.flags = DISPATCH_METHOD;
    call.what =
        "SetMapBuffer of a " + std::to_string(width) + "x" + std::to_string(height) + " map";
    // VT_BYREF with VT_UI1 passes a bare pointer that carries no length; the width and height are
    // all that describe the map's extent.
    VARIANT h = plain(VT_I4), w = plain(VT_I4), buffer = plain(VT_BYREF | VT_UI1);
    h.lVal = height;
    w.lVal = width;
    // The member copies the bytes; it never writes through the reference.
    buffer.pbVal = const_cast<uint8_t*>(map);
    // Invoke expects the last parameter first, so (map, width, height) is stored as height, width,
    // map.
    call.args = {h, w, buffer};
    return call;
}

ComPtr<IDispatch> commonDispatchOf(IUnknown* filter, std::string_view effect) {
    ComPtr<IZKMCommon> common;
    const HRESULT hr = filter->QueryInterface(IID_IZKMCommon, common.putVoid());
    if (FAILED(hr) || !common)
        throw Failure("filter " + std::string(effect) +
                      " has no common interface: " + hresultHex(hr));
    return ComPtr<IDispatch>(common.get());
}

// Leaves flags at the DISPATCH_METHOD default. The arguments are taken as given, without a check
// against the declared parameters.
AutomationCall methodCall(IDispatch& dispatch, std::string_view effect, const std::string& name,
                          std::vector<VARIANT> args) {
    AutomationCall call;
    call.target = ComPtr<IDispatch>(&dispatch);
    call.member = memberId(dispatch, effect, name,
                           "effect " + std::string(effect) + " has no method " + name);
    call.args = std::move(args);
    call.what = name;
    return call;
}

// Needs no name lookup, as the caller already has the DISPID. The call's text for messages stays
// empty.
AutomationCall propertyGet(IDispatch& dispatch, DISPID dispid) {
    AutomationCall call;
    call.target = ComPtr<IDispatch>(&dispatch);
    call.member = dispid;
    call.flags = DISPATCH_PROPERTYGET;
    return call;
}

// Works for puts, gets and methods alike, with the kind taken from the call's flags. The arguments
// stay in the call and are not cleared.
HRESULT invoke(AutomationCall& call, VARIANT* result) {
    // Automation requires the new value of a put to be a named argument with this identifier; gets
    // and methods pass none.
    DISPID named = DISPID_PROPERTYPUT;
    const bool put = call.flags == DISPATCH_PROPERTYPUT;
    DISPPARAMS params{call.args.data(), put ? &named : nullptr, static_cast<UINT>(call.args.size()),
                      put ? 1u : 0u};
    // Zeroed so that strings the member does not set stay null, which SysFreeString ignores.
    EXCEPINFO excep{};
    UINT argErr = 0;
    const HRESULT hr =
        call.target->Invoke(call.member, IID_NULL, 0, call.flags, &params, result, &excep, &argErr);
    // The caller owns these strings, so they are freed whatever the result was.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    // The inner code replaces DISP_E_EXCEPTION only if it is itself a failure. With an scode of 0
    // the outer code is returned, so a failed call cannot come back as S_OK.
    return hr == DISP_E_EXCEPTION && FAILED(excep.scode) ? excep.scode : hr;
}

}  // namespace zk::cli
