#pragma once
// The effects of the pack, in the one order every list of effects follows (the
// class table, the hosts' filter, element and plugin lists). The order and the
// members come from the one effect list, effects/effect_list.cmake.

#include <span>
#include <string_view>

#include "effects/card/effect_card.h"
#include "effects/effect_list_size.h"

namespace zk {

// kEffectListSize cards.
std::span<const EffectCard* const> effectCards();
// The card of a host name ("glasstile") or a coclass name ("ZKEGlassTile"), or null.
const EffectCard* findEffectCard(std::string_view hostOrCoclassName);

}  // namespace zk
