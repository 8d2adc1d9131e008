/*
 * Builds the glass tile's kernel entry once, on the first call, from its card, its kernel variants
 * and its two effect makers.
 */
#include "effects/card/effect_kernels.h"
#include "effects/glasstile/glasstile_card.h"
#include "effects/glasstile/glasstile_effect.h"

namespace zk::kernels {

const EffectKernels& glasstile() {
    static const EffectKernels k =
        KernelCard<GlassTileEffect, GlassTileKernels, &glassTileKernelVariants>::of(
            cards::glasstile(), &makeGlassTileEffect, &makeGlassTileReferenceEffect);
    return k;
}

}  // namespace zk::kernels
