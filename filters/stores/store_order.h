#pragma once
// The order in which each settings store holds a filter's fields, taken from the
// slot columns of the filter's settings table.

#include <vector>

#include "core/settings_table.h"

namespace zk {

enum class SettingsStore { Registry, Ini, Memory, Stream };

// Field indexes in the store's order (slot 0 first). Throws std::logic_error when
// the table's slots for that store are not 0 .. N-1 each exactly once.
std::vector<int> storeOrder(const FilterDescriptor& descriptor, SettingsStore store);

}  // namespace zk
