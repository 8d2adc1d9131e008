#include "effects/catalog.h"

#include "effects/bumpmap/bumpmap_effect.h"
#include "effects/maze/maze_effect.h"

namespace zk {

std::span<const EffectEntry> effectCatalog() {
    static const EffectEntry entries[] = {
        {mazeDescriptor(), &makeMazeEffect},
        {bumpMapDescriptor(), &makeBumpMapEffect},
    };
    return entries;
}

const EffectEntry* findEffect(std::string_view name) {
    for (const EffectEntry& entry : effectCatalog())
        if (entry.descriptor.cliName == name) return &entry;
    return nullptr;
}

}  // namespace zk
