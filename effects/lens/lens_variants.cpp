/*
 * Joins the Lens card, kernel variants and both effect factories in one EffectKernels object.
 */
#include "effects/card/effect_kernels.h"
#include "effects/lens/lens_card.h"
#include "effects/lens/lens_effect.h"

namespace zk::kernels {

const EffectKernels& lens() {
    // Initialised once, on the first call, even with concurrent callers.
    static const EffectKernels k = KernelCard<LensEffect, LensKernels, &lensKernelVariants>::of(
        cards::lens(), &makeLensEffect, &makeLensReferenceEffect);
    return k;
}

}  // namespace zk::kernels
