/*
 * Acts as an automation client of one filter. The constructor finds the class in the module's
 * catalog and fetches the interfaces once; later calls reuse those pointers. Settings go by table
 * row: a name or text is resolved to a SettingDef, whose DISPID goes straight to Invoke. Methods
 * outside that table, such as SetMapBuffer and the import, export and commit calls, are first
 * looked up by name with GetIDsOfNames. Failing HRESULTs leave as HostFailure with their code, and
 * a wrong name or unsuitable map as UsageError.
 */
#include "hosts/common/pack_filter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "hosts/common/property_value.h"
#include "module/catalog.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/win/private_profile.h"

namespace zk::host {
namespace {

// Success with a null pointer counts as a failure too and is thrown as E_FAIL, so the exception
// never carries a success code.
template <class I>
ComPtr<I> require(IBaseFilter* filter, const IID& iid, const std::string& what) {
    ComPtr<I> out;
    const HRESULT hr = filter->QueryInterface(iid, out.putVoid());
    if (FAILED(hr) || !out)
        throw HostFailure(what + ": " + hresultHex(hr), FAILED(hr) ? hr : E_FAIL);
    return out;
}

// The caller must fill the union member that matches `vt`; until then the value is only what
// VariantInit left.
VARIANT plain(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

// The member's DISPID, or DISPID_UNKNOWN when the interface has no such name.
DISPID memberId(IDispatch& dispatch, std::string_view name, HRESULT* failure) {
    // GetIDsOfNames takes non-const strings, so the name needs a writable copy that lives through
    // the call.
    std::u16string wide = com::utf16FromUtf8(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    // An unknown name is an answer, not an error: `*failure` becomes S_OK. Any other failing code
    // is passed on, also with DISPID_UNKNOWN returned, so callers that care must look at both.
    const HRESULT hr = dispatch.GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    *failure = hr == DISP_E_UNKNOWNNAME ? S_OK : hr;
    return SUCCEEDED(hr) ? id : DISPID_UNKNOWN;
}

// Invoke of `member` and the member's own result (the code inside
// DISP_E_EXCEPTION when the member failed).
HRESULT invoke(IDispatch& dispatch, DISPID member, WORD flags, std::vector<VARIANT> args,
               VARIANT* result = nullptr) {
    // IDispatch wants the new value of a property put as a named argument with this DISPID; gets
    // and method calls have no named arguments.
    DISPID named = DISPID_PROPERTYPUT;
    const bool put = flags == DISPATCH_PROPERTYPUT;
    DISPPARAMS params{args.data(), put ? &named : nullptr, static_cast<UINT>(args.size()),
                      put ? 1u : 0u};
    EXCEPINFO excep{};
    UINT argErr = 0;
    const HRESULT hr =
        dispatch.Invoke(member, IID_NULL, 0, flags, &params, result, &excep, &argErr);
    // The caller of Invoke owns these strings. They start as null, which SysFreeString accepts, so
    // no check for an exception is needed.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    // A member may raise an exception without a failing scode; DISP_E_EXCEPTION then stands, so
    // the failure is not turned into success.
    return hr == DISP_E_EXCEPTION && FAILED(excep.scode) ? excep.scode : hr;
}

// S_FALSE is a success code whose hex value would tell a user nothing, so it reads "refused";
// E_FAIL gives " failed (0x80004005)".
std::string failed(HRESULT hr) {
    return " failed (" + (hr == S_FALSE ? std::string("refused") : hresultHex(hr)) + ")";
}

}  // namespace

std::string hresultHex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

PackFilter::PackFilter(ComPtr<IBaseFilter> filter) : filter_(std::move(filter)) {
    if (!filter_) throw HostFailure("no filter", E_POINTER);
    HRESULT hr = filter_->GetClassID(&classId_);
    // The catalog is searched only with an identifier the filter really supplied; either way a
    // null entry leads to the throw below.
    const catalog::Filter* filterClass = SUCCEEDED(hr) ? catalog::find(classId_) : nullptr;
    if (!filterClass)
        throw HostFailure("the filter " + com::guidToString(classId_) + " is not one of the pack's",
                          FAILED(hr) ? hr : REGDB_E_CLASSNOTREG);
    descriptor_ = &filterClass->descriptor;
    const std::string name = "filter " + std::string(descriptor_->hostName);
    automation_ =
        require<IDispatch>(filter_.get(), IID_IDispatch, name + " has no automation interface");
    // Asked for by its own IID and then kept as IDispatch, because IID_IDispatch on the filter
    // gives the effect's interface instead.
    ComPtr<IZKMCommon> common =
        require<IZKMCommon>(filter_.get(), IID_IZKMCommon, name + " has no common interface");
    common_ = ComPtr<IDispatch>(common.get());
    options_ =
        require<IZKHostOptions>(filter_.get(), IID_IZKHostOptions, name + " has no host options");
}

const SettingDef& PackFilter::setting(std::string_view property) const {
    const int field = descriptor_->findProperty(property);
    if (field < 0)
        throw UsageError("effect " + std::string(name()) + " has no setting " +
                         std::string(property));
    return descriptor_->settings[field];
}

void PackFilter::put(std::string_view property, std::string_view text) {
    const PropertyValue value = parsePropertyValue(*descriptor_, property, text);
    put(*value.setting, value.value);
}

void PackFilter::put(std::string_view property, int32_t value) {
    put(setting(property), value);
}

// The other put overloads end here. Booleans travel as VT_BOOL, where any nonzero value means true
// (5 is put as true); every other type travels as VT_I4. Only failing codes throw, so S_FALSE
// passes as success.
void PackFilter::put(const SettingDef& s, int32_t value) {
    VARIANT v = plain(s.type == SettingType::Bool ? VT_BOOL : VT_I4);
    if (s.type == SettingType::Bool)
        v.boolVal = com::toVariantBool(value != 0);
    else
        v.lVal = value;
    const HRESULT hr = invoke(*automation_, s.dispid, DISPATCH_PROPERTYPUT, {v});
    if (FAILED(hr))
        throw HostFailure(std::string(name()) + ": " + std::string(s.property) + "=" +
                              std::to_string(value) + failed(hr),
                          hr);
}

int32_t PackFilter::get(std::string_view property) const {
    return get(setting(property));
}

int32_t PackFilter::get(const SettingDef& s) const {
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = invoke(*automation_, s.dispid, DISPATCH_PROPERTYGET, {}, &value);
    if (FAILED(hr)) throw HostFailure("reading " + std::string(s.property) + failed(hr), hr);
    // VARIANT_TRUE is -1, so booleans are normalised to 0 or 1. The number is taken out before
    // VariantClear empties the variant.
    const int32_t result = value.vt == VT_BOOL ? (value.boolVal ? 1 : 0) : value.lVal;
    VariantClear(&value);
    return result;
}

bool PackFilter::takesMap() const {
    HRESULT hr = S_OK;
    // A failed lookup also answers false here; setMap tells the two cases apart.
    return memberId(*automation_, "SetMapBuffer", &hr) != DISPID_UNKNOWN;
}

void PackFilter::setMap(ConstFrameView map) {
    HRESULT hr = S_OK;
    const DISPID member = memberId(*automation_, "SetMapBuffer", &hr);
    // Must come before the DISPID_UNKNOWN test: a failed lookup gives that DISPID too and would be
    // reported as a filter that takes no map.
    if (FAILED(hr))
        throw HostFailure(
            "cannot look up SetMapBuffer in effect " + std::string(name()) + ": " + hresultHex(hr),
            hr);
    if (member == DISPID_UNKNOWN)
        throw UsageError("effect " + std::string(name()) +
                         " takes no map (its interface has no SetMapBuffer)");
    if (map.bytesPerPixel != 3 || map.width <= 0 || map.height <= 0)
        throw UsageError("a map is a 24-bit picture");
    // SetMapBuffer takes rows of exactly width × 3 bytes, the bottom line first.
    const size_t row = static_cast<size_t>(map.width) * 3;
    // The view may have padding or a negative stride, so rows are copied one by one. A 5 × 2 map
    // has 15-byte rows and packs into 30 bytes, without padding to 16.
    std::vector<uint8_t> packed(row * static_cast<size_t>(map.height));
    for (int32_t y = 0; y < map.height; ++y)
        std::memcpy(packed.data() + row * static_cast<size_t>(y), map.row(y), row);
    VARIANT h = plain(VT_I4), w = plain(VT_I4), buffer = plain(VT_BYREF | VT_UI1);
    h.lVal = map.height;
    w.lVal = map.width;
    buffer.pbVal = packed.data();
    // Invoke takes arguments last first, so the method receives buffer, width, height. `packed`
    // must stay alive through this call, as the variant only points at it.
    hr = invoke(*automation_, member, DISPATCH_METHOD, {h, w, buffer});
    // Stricter than elsewhere: S_FALSE means the map was refused, and is thrown as E_FAIL.
    if (hr != S_OK)
        throw HostFailure(std::string(name()) + ": SetMapBuffer of a " + std::to_string(map.width) +
                              "x" + std::to_string(map.height) + " map" + failed(hr),
                          FAILED(hr) ? hr : E_FAIL);
    // Reached only once the map was accepted, so a refused map leaves UseBuffer as it was.
    put("UseBuffer", 1);
}

void PackFilter::callCommon(const char* method, std::vector<VARIANT> args,
                            const std::string& what) {
    HRESULT hr = S_OK;
    const DISPID member = memberId(*common_, method, &hr);
    // Covers a missing method and a failed lookup alike; the code thrown tells them apart,
    // DISP_E_UNKNOWNNAME standing for the missing method.
    if (member == DISPID_UNKNOWN)
        throw HostFailure(std::string(name()) + ": the common interface has no " + method,
                          FAILED(hr) ? hr : DISP_E_UNKNOWNNAME);
    hr = invoke(*common_, member, DISPATCH_METHOD, std::move(args));
    if (FAILED(hr)) throw HostFailure(what + failed(hr), hr);
}

std::vector<std::string> PackFilter::importSettings(const std::string& iniPath) {
    if (!std::ifstream(iniPath))
        throw HostFailure("cannot read " + iniPath + ": " + std::strerror(errno), E_ACCESSDENIED);
    const FilterDescriptor& d = descriptor();
    const std::string section(d.displayName);
    std::vector<std::string> kept;
    // Keys are looked up in the section named by the effect's display name. A missing key is only
    // noted; it does not stop the import.
    for (const SettingDef& setting : d.settings) {
        const std::string key(setting.iniKey);
        if (!win::hasPrivateProfileKey(section.c_str(), key.c_str(), iniPath.c_str()))
            kept.push_back(key);
    }
    const com::Bstr file(iniPath);
    VARIANT v = plain(VT_BSTR);
    // `v` borrows the string that `file` holds, so `file` must outlive the call and `v` must not
    // go to VariantClear, which would free it.
    v.bstrVal = file.get();
    callCommon("ImportSettings", {v}, std::string(name()) + ": importing " + iniPath);
    return kept;
}

void PackFilter::exportSettings(const std::string& iniPath) {
    const com::Bstr file(iniPath);
    VARIANT v = plain(VT_BSTR);
    v.bstrVal = file.get();
    const std::string what = "exporting the settings of " + std::string(name()) + " to " + iniPath;
    try {
        callCommon("ExportSettings", {v}, what);
    } catch (const HostFailure& failure) {
        // The export answers only E_FAIL; the file's own error says why.
        if (const int error = win::lastPrivateProfileError())
            throw HostFailure(what + " failed: " + std::strerror(error), failure.code);
        // Without a recorded file error the first exception goes on unchanged, with the HRESULT in
        // its message.
        throw;
    }
}

void PackFilter::commitSettings() {
    callCommon("CommitSettings", {}, std::string(name()) + ": committing the settings");
}

}  // namespace zk::host
