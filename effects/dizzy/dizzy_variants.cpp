/*
 * Joins the Dizzy card, its variant table and its two effect factories into one shared entry,
 * built on first call.
 */
#include "effects/card/effect_kernels.h"
#include "effects/dizzy/dizzy_card.h"
#include "effects/dizzy/dizzy_effect.h"

namespace zk::kernels {

const EffectKernels& dizzy() {
    static const EffectKernels k = KernelCard<DizzyEffect, DizzyKernels, &dizzyKernelVariants>::of(
        cards::dizzy(), &makeDizzyEffect, &makeDizzyReferenceEffect);
    return k;
}

}  // namespace zk::kernels
