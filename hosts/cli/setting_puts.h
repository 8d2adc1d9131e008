#pragma once
// The --set puts of the command, each resolved once when the command line is
// read (host::resolveSetting): put through the setting's row, with a warning
// when the filter keeps another value.

#include <string_view>

#include "hosts/common/host_graph.h"
#include "hosts/common/setting_values.h"

namespace zk::cli {

using host::isAreaEdge;
using host::resolveSetting;

// Puts the value and, when the filter keeps another one (a clamp, a value it
// ignores), says so on standard error: "lens: Refraction=500 was clamped to 160".
void putSetting(host::HostFilter& filter, const host::PropertyValue& put);

}  // namespace zk::cli
