/*
 * Builds the aging effect's kernel entry once, on the first call, from its card, two factories and
 * variant table.
 */
#include "effects/aging/aging_card.h"
#include "effects/aging/aging_effect.h"
#include "effects/card/effect_kernels.h"

namespace zk::kernels {

const EffectKernels& aging() {
    static const EffectKernels k = KernelCard<AgingEffect, AgingKernels, &agingKernelVariants>::of(
        cards::aging(), &makeAgingEffect, &makeAgingReferenceEffect);
    return k;
}

}  // namespace zk::kernels
