#include "resources/page_strings.h"

#include <vector>

#include "effects/effect_cards.h"
#include "resources/identifiers.h"

namespace zk::res {
namespace {

// The strings every page shares: the About title and the effect-area group.
constexpr win::StringEntry kStrings[] = {
    {1, "About"},

    // The effect-area group of every page. There is no 112: the help line
    // stays empty over the Left edit (106, its up-down, explains it).
    {103, "Top value of the effect rectangle."},
    {104, "Right value of the effect rectangle."},
    {105, "Bottom value of the effect rectangle."},
    {106, "Left value of the effect rectangle."},
    {107, "Top value of the effect rectangle."},
    {108, "Right value of the effect rectangle."},
    {109, "Bottom value of the effect rectangle."},
    {111, "Enable area effect."},
};

}  // namespace

std::span<const win::StringTable> pageStrings() {
    static const std::vector<win::StringTable> tables = [] {
        std::vector<win::StringTable> all{kStrings};
        for (const FilterClassIds& ids : filterClasses())
            all.push_back(findEffectCard(ids.coclassName)->strings);
        return all;
    }();
    return tables;
}

}  // namespace zk::res
