/*
 * Expands the effect list into one static table of kernel entries, in the list's order.
 */
#include "effects/card/effect_kernels.h"

#include "effects/effect_list.h"

namespace zk {

std::span<const EffectKernels* const> effectKernels() {
#define ZK_KERNELS(name) &kernels::name(),
    static const EffectKernels* const entries[] = {ZK_EFFECT_LIST(ZK_KERNELS)};
#undef ZK_KERNELS
    return entries;
}

}  // namespace zk
