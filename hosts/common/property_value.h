#pragma once
// Property values as hosts get them, as text: parsed for the property's type in
// the filter's settings table.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/settings_table.h"

namespace zk::host {

// Booleans as 0, 1, true or false (any case); integers in decimal or as a 0x
// hexadecimal bit pattern of at most 32 bits. Empty when the text is not one.
std::optional<bool> parseBoolean(std::string_view text);
std::optional<int32_t> parseInteger(std::string_view text);
// A decimal integer in the 32-bit range, with an optional '+'.
std::optional<int32_t> parseDecimal(std::string_view text);

// A colour as people write it, #RRGGBB or 0xRRGGBB (one to six hex digits), or
// the same number in decimal: red in the high byte. Gives the COLORREF the
// interface stores (0x00BBGGRR); empty when the text is not a colour.
// (colourText in core/colorref.h is the way back.)
std::optional<int32_t> parseColour(std::string_view text);

// A put of one property: its row of the settings table and the value.
struct PropertyValue {
    const SettingDef* setting = nullptr;
    int32_t value = 0;
};

// `text` for the property named `property` (any case) of `filter`: booleans
// become 1 or 0, colours (see parseColour) their COLORREF, integers and
// enumerations their value. Throws UsageError
// naming the property or the value.
PropertyValue parsePropertyValue(const FilterDescriptor& filter, std::string_view property,
                                 std::string_view text);

}  // namespace zk::host
