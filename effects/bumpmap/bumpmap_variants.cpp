/*
 * Joins the bump map's card to its factories, its kernel variants and its map setter in one table.
 */
#include "effects/bumpmap/bumpmap_card.h"
#include "effects/bumpmap/bumpmap_effect.h"
#include "effects/card/effect_kernels.h"

namespace zk::kernels {
namespace {

int32_t setMapBuffer(Effect& effect, const uint8_t* buffer, int32_t width, int32_t height) {
    // The cast is unchecked, so the effect must be a BumpMapEffect.
    return static_cast<BumpMapEffect&>(effect).SetMapBuffer(buffer, width, height);
}

}  // namespace

const EffectKernels& bumpmap() {
    static const EffectKernels k =
        KernelCard<BumpMapEffect, BumpMapKernels, &bumpMapKernelVariants>::of(
            cards::bumpmap(), &makeBumpMapEffect, &makeBumpMapReferenceEffect, &setMapBuffer);
    return k;
}

}  // namespace zk::kernels
