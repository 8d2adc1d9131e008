#pragma once
// Every effect with its kernel variants, for the equality tests and the
// benchmarks: both walk this list and make each variant's effect through it.

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "core/effect.h"
#include "core/kernel_variants.h"

namespace zk {

struct EffectVariants {
    const FilterDescriptor& descriptor;
    // The variants in order, reference first.
    std::span<const KernelVariantInfo> (*variants)();
    // The effect running variant `index` (0: the reference).
    std::unique_ptr<Effect> (*make)(size_t index);
    // The variant an effect made now would run (machine and CPU mask).
    size_t (*selected)();
};

std::span<const EffectVariants> effectVariants();

}  // namespace zk
