#include "filters/automation/effect_methods.h"

#include "effects/bumpmap/bumpmap_effect.h"

namespace zk {
namespace {

// The caller's buffer is copied by the effect; no pointer is kept.
HRESULT setBumpMapBuffer(Effect& effect, const BYTE* buffer, LONG width, LONG height) {
    return static_cast<BumpMapEffect&>(effect).SetMapBuffer(buffer, width, height);
}

constexpr EffectMethods kEffectMethods[] = {
    {"bumpmap", &setBumpMapBuffer},
};

}  // namespace

const EffectMethods* findEffectMethods(const FilterDescriptor& descriptor) {
    for (const EffectMethods& m : kEffectMethods)
        if (m.cliName == descriptor.cliName) return &m;
    return nullptr;
}

}  // namespace zk
