#pragma once
// The pack's effects as the Python module knows them before any filter is made:
// names, settings rows and class identifiers, from the data-only catalog.

#include <string_view>
#include <vector>

#include "core/settings_table.h"
#include "resources/identifiers.h"

namespace zk::py {

struct EffectEntry {
    const FilterDescriptor& descriptor;
    const res::FilterClassIds& ids;
};

// The effects' host names ("maze"), in the order the hosts list them.
std::vector<std::string_view> effectNames();
// The effect of this host name, in any case. Throws host::UsageError naming
// the effects there are.
EffectEntry findEffect(std::string_view name);

}  // namespace zk::py
