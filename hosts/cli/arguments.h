#pragma once
// Parsing of the values the command line gives: settings, effect areas, sizes.
// Every function throws UsageError naming what is wrong.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/cli/effect_stage.h"

namespace zk::cli {

// "PROP=VALUE": the property by its automation name (any case) and its value text.
PropertyStep parseSetting(const std::string& text);

// "L,T,R,B": the puts that give this effect area whenever it lies inside the
// frame, followed by switching the area on.
std::vector<PropertyStep> parseArea(const std::string& text);

// A count of at least 1 in decimal digits (one '+' allowed) that fits 64 bits, for `option`.
int64_t parseCount(const char* option, const std::string& text);

// "WxH", both positive and small enough for FFmpeg to handle.
std::pair<int32_t, int32_t> parseSize(const std::string& text);

}  // namespace zk::cli
