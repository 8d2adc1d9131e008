/*
 * Builds the list of page descriptions once, by walking the filter class ids and copying the page
 * out of each one's effect card; both lookups then read that one list.
 */
#include <algorithm>
#include <vector>

#include "effects/effect_cards.h"
#include "module/pages/page_table.h"
#include "resources/identifiers.h"

namespace zk::pages {
namespace {

// Each card's page, naming the card's coclass.
const std::vector<PageTable>& tables() {
    static const std::vector<PageTable> all = [] {
        std::vector<PageTable> pages;
        for (const res::FilterClassIds& ids : res::filterClasses()) {
            // A copy, so that setting the coclass name leaves the card's own page as it was.
            PageTable page = findEffectCard(ids.coclassName)->page;
            page.coclassName = ids.coclassName;
            pages.push_back(page);
        }
        return pages;
    }();
    return all;
}

}  // namespace

std::span<const PageTable> pageTables() {
    return tables();
}

const PageTable* findPageTable(std::string_view coclassName) {
    const auto it = std::find_if(tables().begin(), tables().end(),
                                 [&](const PageTable& t) { return t.coclassName == coclassName; });
    // Points into the static list, which does not change once built, so the pointer stays good.
    return it == tables().end() ? nullptr : &*it;
}

}  // namespace zk::pages
