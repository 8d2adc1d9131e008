/*
 * Lists the effects with their descriptors and factory functions, and finds one by name with a
 * linear scan of that same list. Nothing is created here: callers invoke the factory they pick.
 */
#include "effects/catalog.h"

#include "effects/aging/aging_effect.h"
#include "effects/bumpmap/bumpmap_effect.h"
#include "effects/dizzy/dizzy_effect.h"
#include "effects/glasstile/glasstile_effect.h"
#include "effects/lens/lens_effect.h"
#include "effects/maze/maze_effect.h"
#include "effects/rain/rain_effect.h"

namespace zk {

std::span<const EffectEntry> effectCatalog() {
    // Static because the returned span and findEffect's pointers refer into this array. It is
    // built on the first call, when the descriptor functions run.
    static const EffectEntry entries[] = {
        {agingDescriptor(), &makeAgingEffect, &makeAgingReferenceEffect},
        {rainDescriptor(), &makeRainEffect, &makeRainReferenceEffect},
        {dizzyDescriptor(), &makeDizzyEffect, &makeDizzyReferenceEffect},
        {lensDescriptor(), &makeLensEffect, &makeLensReferenceEffect},
        {glassTileDescriptor(), &makeGlassTileEffect, &makeGlassTileReferenceEffect},
        {mazeDescriptor(), &makeMazeEffect, &makeMazeReferenceEffect},
        {bumpMapDescriptor(), &makeBumpMapEffect, &makeBumpMapReferenceEffect},
    };
    return entries;
}

// The match is exact and case-sensitive; with duplicate names the earlier entry wins.
const EffectEntry* findEffect(std::string_view name) {
    for (const EffectEntry& entry : effectCatalog())
        if (entry.descriptor.cliName == name) return &entry;
    return nullptr;
}

}  // namespace zk
