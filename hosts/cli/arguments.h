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

// Property values: booleans as 0, 1, true or false (any case); integers in
// decimal or as a 0x hexadecimal bit pattern of at most 32 bits. Empty when the
// text is not one.
std::optional<bool> parseBoolean(std::string_view text);
std::optional<int32_t> parseInteger(std::string_view text);

// "WxH", both positive and small enough for FFmpeg to handle.
std::pair<int32_t, int32_t> parseSize(const std::string& text);

}  // namespace zk::cli
