/*
 * Flattens the kernel entries into a vector built on first call; the returned span stays valid
 * because that vector is static and const.
 */
#include "effects/effect_variants.h"

#include <vector>

#include "effects/card/effect_kernels.h"

namespace zk {

std::span<const EffectVariants> effectVariants() {
    static const std::vector<EffectVariants> entries = [] {
        std::vector<EffectVariants> all;
        for (const EffectKernels* k : effectKernels())
            all.push_back({k->card.descriptor, k->variants, k->make, k->selected});
        return all;
    }();
    return entries;
}

}  // namespace zk
