/*
 * Answers name queries from the catalog: findEffect folds the name to lower case and, on a miss,
 * lists what effectNames returns in its error.
 */
#include "hosts/python/effect_catalog.h"

#include <string>

#include "hosts/common/host_graph.h"
#include "module/catalog.h"

namespace zk::py {

std::vector<std::string_view> effectNames() {
    std::vector<std::string_view> names;
    for (const catalog::Filter& f : catalog::filters()) names.push_back(f.descriptor.hostName);
    return names;
}

EffectEntry findEffect(std::string_view name) {
    std::string lower(name);
    // Folds A to Z alone, whatever the locale: "Maze" is looked up as "maze", while the error
    // quotes the name as given.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (const catalog::Filter* f = catalog::find(lower)) return {f->descriptor, f->ids};
    std::string known;
    for (const std::string_view n : effectNames())
        known += (known.empty() ? "" : ", ") + std::string(n);
    throw host::UsageError("unknown effect " + std::string(name) + " (the effects are " + known +
                           ")");
}

}  // namespace zk::py
