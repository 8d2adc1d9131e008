/*
 * Joins the rain effect's card, two factories and kernel variants into one kernel record.
 */
#include "effects/card/effect_kernels.h"
#include "effects/rain/rain_card.h"
#include "effects/rain/rain_effect.h"

namespace zk::kernels {

const EffectKernels& rain() {
    // Built once, on the first call; concurrent callers wait for it.
    static const EffectKernels k = KernelCard<RainEffect, RainKernels, &rainKernelVariants>::of(
        cards::rain(), &makeRainEffect, &makeRainReferenceEffect);
    return k;
}

}  // namespace zk::kernels
