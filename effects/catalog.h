#pragma once
// Every effect of the pack, in the order the hosts list them.

#include <memory>
#include <span>
#include <string_view>

#include "core/effect.h"

namespace zk {

struct EffectEntry {
    const FilterDescriptor& descriptor;
    // The effect with the fastest kernels the machine supports.
    std::unique_ptr<Effect> (*create)();
    // The same effect running its reference kernels: the definition of correct output.
    std::unique_ptr<Effect> (*createReference)() = nullptr;
};

std::span<const EffectEntry> effectCatalog();
// The entry whose descriptor's cliName is `name`, or null.
const EffectEntry* findEffect(std::string_view name);

}  // namespace zk
