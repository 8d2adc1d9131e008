#pragma once
// The module's effect pages as data: each effect card's page description
// (effects/card/page_card.h, with the ids every effect page shares).

#include <span>
#include <string_view>

#include "effects/card/page_card.h"

namespace zk::pages {

// Every effect's page, in identifier order (the order of the class-factory table).
std::span<const PageTable> pageTables();
const PageTable* findPageTable(std::string_view coclassName);

}  // namespace zk::pages
