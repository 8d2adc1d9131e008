/*
 * Parses setting text strictly: the whole text must be a value, or the parser returns nothing.
 * parseInteger handles hexadecimal and hands the rest to parseDecimal, and parseColour builds on
 * parseInteger before swapping the bytes to a COLORREF. parsePropertyValue finds the table row,
 * picks the parser by the row's type and turns an empty result into a UsageError.
 */
#include "hosts/common/property_value.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include "core/colorref.h"
#include "hosts/common/host_graph.h"

namespace zk::host {

std::optional<int32_t> parseDecimal(std::string_view text) {
    // from_chars accepts a leading '-' but no '+', so the plus is removed by hand.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text[0] == '-')
            return std::nullopt;  // one sign at most: "+-1" is none
    }
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // Checking the end pointer refuses trailing characters such as "12px"; the error code covers
    // overflow.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<int32_t> parseInteger(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // Unsigned, so that all 32 bits can be given: 0xFFFFFFFF becomes -1. A sign after the
        // prefix is refused.
        uint32_t value = 0;
        const auto [end, ec] =
            std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return static_cast<int32_t>(value);
    }
    return parseDecimal(text);
}

std::optional<bool> parseBoolean(std::string_view text) {
    std::string word(text);
    // tolower is undefined for negative values other than EOF, hence the unsigned char.
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (word == "1" || word == "true") return true;
    if (word == "0" || word == "false") return false;
    return std::nullopt;
}

std::optional<int32_t> parseColour(std::string_view text) {
    std::optional<int32_t> rgb;
    if (text.size() == 7 && text[0] == '#') {
        uint32_t value = 0;
        const auto [end, ec] = std::from_chars(text.data() + 1, text.data() + 7, value, 16);
        if (ec == std::errc() && end == text.data() + 7) rgb = static_cast<int32_t>(value);
    } else if (text.size() <= 8) {  // "0x" and six digits at most
        // Eight characters also hold the largest decimal colour, 16777215.
        rgb = parseInteger(text);
    }
    // Decimal text can still be negative or too large, such as -1 or 99999999.
    if (!rgb || *rgb < 0 || *rgb > 0xFFFFFF) return std::nullopt;
    // "#FF8000" is 0xFF8000 here and becomes 0x0080FF.
    return colorrefOfRgb(static_cast<uint32_t>(*rgb));
}

PropertyValue parsePropertyValue(const FilterDescriptor& filter, std::string_view property,
                                 std::string_view text) {
    const int field = filter.findProperty(property);
    if (field < 0)
        throw UsageError("effect " + std::string(filter.hostName) + " has no setting " +
                         std::string(property));
    const SettingDef& setting = filter.settings[field];
    const std::string name(setting.property);
    if (setting.type == SettingType::Bool) {
        const std::optional<bool> value = parseBoolean(text);
        if (!value)
            throw UsageError("bad value '" + std::string(text) + "' for " + name +
                             " (expected 0, 1, true or false)");
        // The result points at the descriptor's own row, so the descriptor must outlive it.
        return {&setting, *value ? 1 : 0};
    }
    // Must precede the plain integer case, which would store the number without swapping red and
    // blue.
    if (setting.isColour()) {
        const std::optional<int32_t> colour = parseColour(text);
        if (!colour)
            throw UsageError("bad value '" + std::string(text) + "' for " + name +
                             " (expected a colour, #RRGGBB or 0xRRGGBB)");
        return {&setting, *colour};
    }
    // Enumerations are parsed here too, as bare numbers not checked against their constants.
    const std::optional<int32_t> value = parseInteger(text);
    if (!value)
        throw UsageError("bad value '" + std::string(text) + "' for " + name +
                         " (expected a 32-bit integer)");
    return {&setting, *value};
}

}  // namespace zk::host
