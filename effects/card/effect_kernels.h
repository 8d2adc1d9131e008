#pragma once
// The kernels' half of an effect's card: how its effect is made (fastest
// kernels, reference kernels, any kernel variant) and the methods its
// interface has beyond the properties. Listed in the order of effectCards().

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/effect.h"
#include "core/kernel_variants.h"
#include "effects/card/effect_card.h"

namespace zk {

// SetMapBuffer(buffer, width, height) of an effect that takes a map; returns an HRESULT.
using MapBufferMethod = int32_t (*)(Effect& effect, const uint8_t* buffer, int32_t width,
                                    int32_t height);

struct EffectKernels {
    const EffectCard& card;
    // The effect with the fastest kernels the machine supports.
    std::unique_ptr<Effect> (*create)();
    // The same effect running its reference kernels: the definition of correct output.
    std::unique_ptr<Effect> (*createReference)();
    // The variants in order, reference first.
    std::span<const KernelVariantInfo> (*variants)();
    // The effect running variant `index` (0: the reference).
    std::unique_ptr<Effect> (*make)(size_t index);
    // The variant an effect made now would run (machine and CPU mask).
    size_t (*selected)();
    MapBufferMethod setMapBuffer = nullptr;
};

std::span<const EffectKernels* const> effectKernels();

// The kernels' half of a card whose effect class is made from one kernel table
// of `list()`: EffectType(const Table&).
template <typename EffectType, typename Table, const KernelVariants<Table>& (*list)()>
struct KernelCard {
    static std::span<const KernelVariantInfo> variants() {
        static const std::vector<KernelVariantInfo> infos = [] {
            std::vector<KernelVariantInfo> v;
            for (const KernelVariant<Table>& k : list().all()) v.push_back(k.info);
            return v;
        }();
        return infos;
    }
    static std::unique_ptr<Effect> make(size_t index) {
        return std::make_unique<EffectType>(list().all()[index].table);
    }
    static size_t selected() {
        const auto all = list().all();
        return static_cast<size_t>(&list().selectFor(cpuFeatures()) - all.data());
    }
    static EffectKernels of(const EffectCard& card, std::unique_ptr<Effect> (*create)(),
                            std::unique_ptr<Effect> (*createReference)(),
                            MapBufferMethod setMapBuffer = nullptr) {
        return {card, create, createReference, &variants, &make, &selected, setMapBuffer};
    }
};

}  // namespace zk
