/*
 * Joins each effect card with its class identifiers, and derives the type library's description
 * and the class list from the result. Each table is a function-local static, built on the first
 * call and not changed afterwards, so the spans and pointers handed out stay valid between calls.
 * The two derived tables call filters() or find() while they are built, so the filter list is
 * complete before they read it.
 */
#include "module/catalog.h"

#include <vector>

#include "effects/effect_cards.h"
#include "resources/type_library.h"

namespace zk::catalog {
namespace {

// SetMapBuffer as the type library describes it.
constexpr res::BufferMethod kSetMapBuffer[] = {{15, "SetMapBuffer", "method   SetMapBuffer"}};

}  // namespace

std::span<const Filter> filters() {
    static const std::vector<Filter> entries = [] {
        std::vector<Filter> all;
        for (const EffectCard* card : effectCards())
            all.push_back({*card, card->descriptor, res::filterClassIdsOf(*card)});
        return all;
    }();
    return entries;
}

const Filter* find(std::string_view hostName) {
    for (const Filter& f : filters())
        if (f.descriptor.hostName == hostName) return &f;
    return nullptr;
}

const Filter* find(const CLSID& classId) {
    for (const Filter& f : filters())
        if (f.ids.filter == classId) return &f;
    return nullptr;
}

std::shared_ptr<const com::TypeLibDesc> typeLibrary() {
    static const std::shared_ptr<const com::TypeLibDesc> lib = [] {
        std::vector<res::TypeLibFilter> described;
        // The pointers stay good because the entries are static. A card without takesMap gets an
        // empty span, so SetMapBuffer is described just for those that have it.
        for (const Filter& f : filters())
            described.push_back({&f.descriptor, &f.ids,
                                 f.card.takesMap ? std::span<const res::BufferMethod>(kSetMapBuffer)
                                                 : std::span<const res::BufferMethod>()});
        return res::buildTypeLibrary(described);
    }();
    return lib;
}

std::span<const ModuleClass> moduleClasses() {
    static const std::vector<ModuleClass> classes = [] {
        std::vector<ModuleClass> out;
        for (const res::FilterClassIds& ids : res::filterClasses()) {
            // The result of find() is used unchecked: each row of identifiers needs a card with
            // the same filter class.
            const std::string name(find(ids.filter)->descriptor.displayName);
            std::string_view coclass = ids.coclassName;  // "ZKEGlassTile"
            // Needs a name of at least three characters; "ZKEGlassTile" becomes "GlassTile", then
            // "GlassTileFilter".
            coclass.remove_prefix(3);
            out.push_back({name, ids.filter, std::string(coclass) + "Filter"});
            out.push_back(
                {name + " Property Page", ids.page, std::string(coclass) + "PropertyPage"});
            out.push_back({"About " + name, ids.about, "AboutPage"});
        }
        return out;
    }();
    return classes;
}

}  // namespace zk::catalog
