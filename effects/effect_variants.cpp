/*
 * Builds one list through which callers can enumerate, construct and query the kernel variants of
 * seven effects without knowing their types. Adapter turns each effect's typed variant list into
 * three plain functions, and entry() packs their addresses with the effect's descriptor. An index
 * means the same variant in all three, because each reads the same list.
 */
#include "effects/effect_variants.h"

#include "effects/aging/aging_effect.h"
#include "effects/bumpmap/bumpmap_effect.h"
#include "effects/dizzy/dizzy_effect.h"
#include "effects/glasstile/glasstile_effect.h"
#include "effects/lens/lens_effect.h"
#include "effects/maze/maze_effect.h"
#include "effects/rain/rain_effect.h"

namespace zk {
namespace {

// The type-erased view of one effect's list.
template <typename EffectType, typename Table, const KernelVariants<Table>& (*list)()>
struct Adapter {
    static std::span<const KernelVariantInfo> variants() {
        static const std::vector<KernelVariantInfo> infos = [] {
            std::vector<KernelVariantInfo> v;
            for (const KernelVariant<Table>& k : list().all()) v.push_back(k.info);
            return v;
        }();
        // The vector is static, so the span stays valid after the return.
        return infos;
    }
    static std::unique_ptr<Effect> make(size_t index) {
        // The index is not checked here: it must be below the size of variants().
        return std::make_unique<EffectType>(list().all()[index].table);
    }
    static size_t selected() {
        const auto all = list().all();
        // The index is a pointer difference, which holds only while selectFor() returns a
        // reference to an element of all() itself, not to a copy.
        return static_cast<size_t>(&list().selectFor(cpuFeatures()) - all.data());
    }
    static EffectVariants entry(const FilterDescriptor& d) {
        return {d, &variants, &make, &selected};
    }
};

}  // namespace

std::span<const EffectVariants> effectVariants() {
    static const EffectVariants entries[] = {
        Adapter<AgingEffect, AgingKernels, &agingKernelVariants>::entry(agingDescriptor()),
        Adapter<RainEffect, RainKernels, &rainKernelVariants>::entry(rainDescriptor()),
        Adapter<DizzyEffect, DizzyKernels, &dizzyKernelVariants>::entry(dizzyDescriptor()),
        Adapter<LensEffect, LensKernels, &lensKernelVariants>::entry(lensDescriptor()),
        Adapter<GlassTileEffect, GlassTileKernels, &glassTileKernelVariants>::entry(
            glassTileDescriptor()),
        Adapter<MazeEffect, MazeKernels, &mazeKernelVariants>::entry(mazeDescriptor()),
        Adapter<BumpMapEffect, BumpMapKernels, &bumpMapKernelVariants>::entry(bumpMapDescriptor()),
    };
    return entries;
}

}  // namespace zk
