/*
 * Expands the effect list into a static table of card pointers and searches it linearly by name.
 */
#include "effects/effect_cards.h"

#include <iterator>

#include "effects/effect_list.h"
#include "effects/effect_list_size.h"

namespace zk {

std::span<const EffectCard* const> effectCards() {
#define ZK_CARD(name) &cards::name(),
    static const EffectCard* const cards[] = {ZK_EFFECT_LIST(ZK_CARD)};
#undef ZK_CARD
    // A card count that disagrees with the list size stops the build.
    static_assert(std::size(cards) == kEffectListSize);
    return cards;
}

// Matching is exact, case included, and the first card in list order wins.
const EffectCard* findEffectCard(std::string_view hostOrCoclassName) {
    for (const EffectCard* card : effectCards())
        if (card->descriptor.hostName == hostOrCoclassName ||
            card->descriptor.coclassName == hostOrCoclassName)
            return card;
    return nullptr;
}

}  // namespace zk
