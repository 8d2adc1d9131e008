#pragma once
// Parsing of the values the command line gives: settings, effect areas, sizes.
// Every function throws UsageError naming what is wrong.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/settings_table.h"
#include "hosts/cli/effect_chain.h"

namespace zk::cli {

// "PROP=VALUE" for the filter `descriptor`: the property by its automation name
// (any case); booleans as 0, 1, true or false; integers in decimal or 0x hex.
SettingPut parseSetting(const FilterDescriptor& descriptor, const std::string& text);

// "L,T,R,B": the puts that give this effect area whenever it lies inside the
// frame, followed by switching the area on.
std::vector<SettingPut> parseArea(const FilterDescriptor& descriptor, const std::string& text);

// "WxH", both positive and small enough for FFmpeg to handle.
std::pair<int32_t, int32_t> parseSize(const std::string& text);

}  // namespace zk::cli
