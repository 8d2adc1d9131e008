#pragma once
// Setting values as the hosts take them from people: resolved once from text
// to the row of the filter's settings table and the value to put, and the note
// a host gives when the filter keeps another value than the one put.

#include <cstdint>
#include <string>
#include <string_view>

#include "hosts/common/property_value.h"

namespace zk::host {

// `text` for the property named `property` (any case) of `filter`: booleans 0,
// 1, true or false; integers in decimal or 0x hex; enumerations by number or by
// the names of their constants (any case), as `zkefx info` lists them. Throws
// UsageError naming the property or the value, also for a number that is not
// one of the enumeration's constants.
PropertyValue resolveSetting(const FilterDescriptor& filter, std::string_view property,
                             std::string_view text);

// Whether the row is one of the effect-area edges (Left, Top, Right, Bottom).
bool isAreaEdge(const SettingDef& setting);

// "lens: Refraction=500 was clamped to 160" (or "... was ignored, the value
// kept is 1" for a value the put ignores) when the filter `filterName` kept
// `kept` after a put of `put`; empty when it kept the value (a boolean put
// keeps any value but 0 as 1).
std::string keptValueNote(std::string_view filterName, const SettingDef& setting, int32_t put,
                          int32_t kept);

}  // namespace zk::host
