#pragma once
// The --set puts of the command: each value resolved once, when the command
// line is read, to the row of the filter's settings table and the value to
// put; put through that row; and a warning when the filter keeps another value.

#include <string_view>

#include "hosts/common/host_graph.h"
#include "hosts/common/property_value.h"

namespace zk::cli {

// `text` for the property named `property` (any case) of `filter`: booleans 0,
// 1, true or false; integers in decimal or 0x hex; enumerations by number or by
// the names of their constants (any case), as `zkefx info` lists them. Throws
// UsageError naming the property or the value, also for a number that is not
// one of the enumeration's constants.
host::PropertyValue resolveSetting(const FilterDescriptor& filter, std::string_view property,
                                   std::string_view text);

// Puts the value and, when the filter keeps another one (a clamp, a value it
// ignores), says so on standard error: "lens: Refraction=500 was clamped to 160".
void putSetting(host::HostFilter& filter, const host::PropertyValue& put);

// Whether the row is one of the effect-area edges (Left, Top, Right, Bottom).
bool isAreaEdge(const SettingDef& setting);

}  // namespace zk::cli
