/*
 * Joins the maze's card, its two effect factories and its kernel variants in one object, built on
 * first call.
 */
#include "effects/card/effect_kernels.h"
#include "effects/maze/maze_card.h"
#include "effects/maze/maze_effect.h"

namespace zk::kernels {

const EffectKernels& maze() {
    static const EffectKernels k = KernelCard<MazeEffect, MazeKernels, &mazeKernelVariants>::of(
        cards::maze(), &makeMazeEffect, &makeMazeReferenceEffect);
    return k;
}

}  // namespace zk::kernels
