#pragma once
// Applying a value from an INI file or a memory record the way the automation
// interface would: a switch arrives as VARIANT_TRUE (-1) or VARIANT_FALSE (0).

#include <cstdint>

#include "core/effect.h"

namespace zk {

inline void putAsInterface(Effect& effect, int field, int32_t value) {
    if (effect.descriptor().settings[field].type == SettingType::Bool) value = value != 0 ? -1 : 0;
    effect.put(field, value);
}

}  // namespace zk
