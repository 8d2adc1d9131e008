#pragma once
// A filter's settings as the user's registry stores them, managed by a host
// (`zkefx settings reset`) without making the filter.

#include <cstdint>

#include "core/settings_table.h"

namespace zk {

// Removes the filter's key with all its values (the next load gives the defaults).
// ERROR_FILE_NOT_FOUND when there was nothing stored.
int32_t removeFromRegistry(const FilterDescriptor& descriptor);

}  // namespace zk
