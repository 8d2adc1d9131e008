#include "framework/automation/effect_methods.h"

namespace zk {
namespace {

// The Bump Map's hook forwards to its effect's map-buffer method; until that
// effect is part of the pack the method answers E_NOTIMPL.
constexpr EffectMethods kEffectMethods[] = {
    {"bumpmap", nullptr},
};

}  // namespace

const EffectMethods* findEffectMethods(const FilterDescriptor& descriptor) {
    for (const EffectMethods& m : kEffectMethods)
        if (m.cliName == descriptor.cliName) return &m;
    return nullptr;
}

}  // namespace zk
