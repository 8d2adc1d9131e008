#include "hosts/cli/setting_puts.h"

#include <cstdio>
#include <string>

#include "hosts/cli/errors.h"
#include "module/catalog.h"

namespace zk::cli {
namespace {

// The constants of the enumeration a setting takes, from the effect's card.
std::span<const EnumConstant> constantsOf(const FilterDescriptor& filter, const SettingDef& s) {
    if (const catalog::Filter* entry = catalog::find(filter.hostName))
        for (const CardEnumeration& e : entry->card.enumerations)
            if (e.name == s.enumName) return e.constants;
    return {};
}

std::string listed(std::span<const EnumConstant> constants) {
    std::string text;
    for (const EnumConstant& c : constants)
        text += (text.empty() ? "" : ", ") + std::string(c.name) + "=" + std::to_string(c.value);
    return text;
}

host::PropertyValue resolveEnumeration(const FilterDescriptor& filter, const SettingDef& s,
                                       std::string_view text) {
    const std::span<const EnumConstant> constants = constantsOf(filter, s);
    const std::optional<int32_t> number = host::parseInteger(text);
    for (const EnumConstant& c : constants)
        if (number ? c.value == *number : equalsIgnoringCase(c.name, text)) return {&s, c.value};
    throw UsageError("bad value '" + std::string(text) + "' for " + std::string(s.property) +
                     " (expected one of " + listed(constants) + ")");
}

}  // namespace

host::PropertyValue resolveSetting(const FilterDescriptor& filter, std::string_view property,
                                   std::string_view text) {
    const int field = filter.findProperty(property);
    if (field >= 0 && filter.settings[field].type == SettingType::Enum)
        return resolveEnumeration(filter, filter.settings[field], text);
    return host::parsePropertyValue(filter, property, text);
}

void putSetting(host::HostFilter& filter, const host::PropertyValue& put) {
    const SettingDef& s = *put.setting;
    filter.put(s, put.value);
    const int32_t kept = filter.get(s);
    // A boolean put stores 1 for every value other than 0.
    if (kept == put.value || (s.type == SettingType::Bool && (kept != 0) == (put.value != 0)))
        return;
    const bool ignored = s.put == PutRule::OneOf;
    std::fprintf(stderr, "zkefx: %s: %s=%d %s%d\n", std::string(filter.name()).c_str(),
                 std::string(s.property).c_str(), put.value,
                 ignored ? "was ignored, the value kept is " : "was clamped to ", kept);
}

bool isAreaEdge(const SettingDef& s) {
    return s.put == PutRule::EdgeLeft || s.put == PutRule::EdgeTop || s.put == PutRule::EdgeRight ||
           s.put == PutRule::EdgeBottom;
}

}  // namespace zk::cli
