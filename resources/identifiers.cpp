#include "resources/identifiers.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "effects/effect_cards.h"

namespace zk::res {
namespace {

FilterClassIds row(const EffectCard& card) {
    const uint32_t start = familyRowStart(card.classIndex);
    return {card.descriptor.coclassName, card.descriptor.interfaceName, familyId(start),
            familyId(start + 1),         familyId(start + 2),           familyId(start + 3)};
}

const std::vector<FilterClassIds>& rows() {
    static const std::vector<FilterClassIds> all = [] {
        std::vector<const EffectCard*> cards(effectCards().begin(), effectCards().end());
        std::sort(cards.begin(), cards.end(), [](const EffectCard* a, const EffectCard* b) {
            return a->classIndex < b->classIndex;
        });
        std::vector<FilterClassIds> ids;
        for (size_t i = 0; i < cards.size(); ++i) {
            if (cards[i]->classIndex < 0 ||
                (i > 0 && cards[i]->classIndex == cards[i - 1]->classIndex))
                throw std::logic_error("effect cards without a class index of their own");
            ids.push_back(row(*cards[i]));
        }
        return ids;
    }();
    return all;
}

}  // namespace

std::span<const FilterClassIds> filterClasses() {
    return rows();
}

const FilterClassIds* findFilterClass(std::string_view coclassName) {
    for (const FilterClassIds& ids : rows())
        if (ids.coclassName == coclassName) return &ids;
    return nullptr;
}

const FilterClassIds& filterClassIdsOf(const EffectCard& card) {
    return *findFilterClass(card.descriptor.coclassName);
}

}  // namespace zk::res
