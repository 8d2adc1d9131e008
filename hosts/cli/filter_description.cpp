/*
 * Walks the interface's functions in the type library once, turning each method into a call
 * signature and joining each property getter to its settings table row by DISPID. The helpers
 * ahead of it turn a parameter's type and a setting's put rule into display text. In that text W
 * and H stand for the frame's width and height, which are not known here.
 */
#include "hosts/cli/filter_description.h"

namespace zk {
namespace {

// The result is also compared as text: printFilterInfo tests for "VARIANT_BOOL" to print a default
// as true or false, so a change of spelling here must be made there too.
std::string typeName(const com::ParamDesc& p) {
    switch (p.vt) {
        case VT_BOOL:
            return "VARIANT_BOOL";
        case VT_I4:
            return "I4";
        case VT_BSTR:
            return "BSTR";
        case VT_USERDEFINED:
            return p.userType;
        default:
            return "VARIANT";
    }
}

// The value list of an enumeration's members named `allowed`, as "NAME=value".
std::string enumValues(const com::TypeDesc* enumeration, std::span<const int32_t> allowed) {
    std::string text;
    for (int32_t v : allowed) {
        if (!text.empty()) text += ", ";
        std::string name;
        // With no enumeration, or no member of that value, the number stands alone: allowed 1 and
        // 2 with only COLOR_ALL=1 declared give "COLOR_ALL=1, 2". If members share a value, the
        // last one names it.
        if (enumeration)
            for (const com::EnumValue& e : enumeration->values)
                if (e.value == v) name = e.name + "=";
        text += name + std::to_string(v);
    }
    return text;
}

std::string valuesOf(const SettingDef& s, const com::TypeDesc* enumeration) {
    const auto range = [](auto lo, auto hi) { return std::string(lo) + ".." + std::string(hi); };
    switch (s.put) {
        case PutRule::Bool:
            return "false or true";
        case PutRule::Any:
            return s.isColour() ? "a colour, #RRGGBB or 0xRRGGBB" : "any value";
        case PutRule::Range:
            return range(std::to_string(s.lo), std::to_string(s.hi));
        case PutRule::EdgeLeft:
        case PutRule::EdgeRight:
            return "0..W, kept inside the frame with the other edges";
        case PutRule::EdgeTop:
        case PutRule::EdgeBottom:
            return "0..H, kept inside the frame with the other edges";
        // The bounds are expressions in W, giving "1-W..W-1": at a width of 640 that means -639 to
        // 639.
        case PutRule::OffsetX:
            return range("1-W", "W-1");
        case PutRule::OffsetY:
            return range("1-H", "H-1");
        case PutRule::UpToHeight:
            return range(std::to_string(s.lo), "H");
        case PutRule::OneOf:
            return "one of " + enumValues(enumeration, s.allowed) + "; others ignored";
        case PutRule::OneOfOrFallback:
            return "one of " + enumValues(enumeration, s.allowed) + "; others give " +
                   std::to_string(s.fallback);
    }
    // Reached only by a rule without a case above; such a property shows an empty value list.
    return {};
}

}  // namespace

HRESULT describeFilter(const FilterDescriptor& filter, FilterDescription& out, ITypeLib& lib) {
    const com::TypeLibDesc* libDesc = nullptr;
    if (HRESULT hr = lib.GetLibDesc(&libDesc); FAILED(hr)) return hr;
    const com::TypeDesc* iface = libDesc->find(filter.interfaceName);
    if (!iface) return TYPE_E_ELEMENTNOTFOUND;

    // Cleared only once both lookups have succeeded, so a failure leaves the caller's `out` as it
    // was, and a reused one gathers no stale entries.
    out = FilterDescription{};
    out.displayName = std::string(filter.displayName);
    out.interfaceName = iface->name;
    out.interfaceId = com::guidToString(iface->guid);
    out.interfaceHelp = iface->helpString;
    for (const com::FuncDesc& f : iface->funcs) {
        if (f.kind == INVOKE_FUNC) {
            std::string call = f.name + "(";
            for (size_t i = 0; i < f.params.size(); ++i) call += (i ? ", " : "") + f.params[i].name;
            out.methods.push_back(call + ")");
            continue;
        }
        // Only getters pass, so a property with both a get and a put is listed once. A negative
        // index means the table has no such DISPID, and must be ruled out before indexing the
        // settings.
        const int field = filter.findDispid(f.memid);
        if (f.kind != INVOKE_PROPERTYGET || field < 0 || !f.retval()) continue;
        const SettingDef& s = filter.settings[field];
        const com::ParamDesc& value = *f.retval();
        out.properties.push_back({f.name, f.memid, typeName(value), s.defaultValue,
                                  valuesOf(s, libDesc->find(value.userType)), f.helpString,
                                  std::string(s.description), s.isColour()});
    }
    return S_OK;
}

}  // namespace zk
