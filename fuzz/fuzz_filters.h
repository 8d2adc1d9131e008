#pragma once
// The pack's real filter objects for the targets, made without stored settings.

#include <cstdint>

#include "filters/transform/effect_filter.h"
#include "module/class_table.h"

namespace zk::fuzz {

// A new filter of the class table's entry `choice` (modulo its size), which
// stores nothing when it goes away.
ComPtr<IBaseFilter> makeFilter(uint8_t choice);

}  // namespace zk::fuzz
