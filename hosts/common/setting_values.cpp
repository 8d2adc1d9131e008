/*
 * Resolves setting text as people type it, adding enumeration names to what parsePropertyValue
 * accepts. resolveSetting sends Enum rows to resolveEnumeration, which matches against the
 * constants on the filter's catalog card, and passes everything else on. After the put,
 * keptValueNote compares the value sent with the value kept and words the difference.
 */
#include "hosts/common/setting_values.h"

#include <span>

#include "hosts/common/host_graph.h"
#include "module/catalog.h"

namespace zk::host {
namespace {

// The constants of the enumeration a setting takes, from the effect's card.
std::span<const EnumConstant> constantsOf(const FilterDescriptor& filter, const SettingDef& s) {
    if (const catalog::Filter* entry = catalog::find(filter.hostName))
        for (const CardEnumeration& e : entry->card.enumerations)
            if (e.name == s.enumName) return e.constants;
    // With no catalog entry or no enumeration of that name, the list is empty and
    // resolveEnumeration refuses every value.
    return {};
}

std::string listed(std::span<const EnumConstant> constants) {
    std::string text;
    for (const EnumConstant& c : constants)
        text += (text.empty() ? "" : ", ") + std::string(c.name) + "=" + std::to_string(c.value);
    return text;
}

PropertyValue resolveEnumeration(const FilterDescriptor& filter, const SettingDef& s,
                                 std::string_view text) {
    const std::span<const EnumConstant> constants = constantsOf(filter, s);
    // Text that reads as a number is compared by value only; names are tried just when it does not
    // parse.
    const std::optional<int32_t> number = parseInteger(text);
    for (const EnumConstant& c : constants)
        if (number ? c.value == *number : equalsIgnoringCase(c.name, text)) return {&s, c.value};
    throw UsageError("bad value '" + std::string(text) + "' for " + std::string(s.property) +
                     " (expected one of " + listed(constants) + ")");
}

}  // namespace

PropertyValue resolveSetting(const FilterDescriptor& filter, std::string_view property,
                             std::string_view text) {
    const int field = filter.findProperty(property);
    // An unknown property has a negative index and falls through to parsePropertyValue, which
    // throws the UsageError for it.
    if (field >= 0 && filter.settings[field].type == SettingType::Enum)
        return resolveEnumeration(filter, filter.settings[field], text);
    return parsePropertyValue(filter, property, text);
}

bool isAreaEdge(const SettingDef& s) {
    return s.put == PutRule::EdgeLeft || s.put == PutRule::EdgeTop || s.put == PutRule::EdgeRight ||
           s.put == PutRule::EdgeBottom;
}

std::string keptValueNote(std::string_view filterName, const SettingDef& s, int32_t put,
                          int32_t kept) {
    // Booleans are compared by truth, so a put of 5 kept as 1 gives no note.
    if (kept == put || (s.type == SettingType::Bool && (kept != 0) == (put != 0))) return {};
    // Only OneOf counts as ignoring a value; every other rule is reported as a clamp.
    const bool ignored = s.put == PutRule::OneOf;
    return std::string(filterName) + ": " + std::string(s.property) + "=" + std::to_string(put) +
           (ignored ? " was ignored, the value kept is " : " was clamped to ") +
           std::to_string(kept);
}

}  // namespace zk::host
