#pragma once
// The catalog of the pack's filters as the hosts know them before any of their
// code is loaded: each effect's card (names, settings rows, page) with its class
// identifiers, in the effect list's order, the order the hosts list them. It is
// data only; the filters, their effects and their pages are made by the module
// through their class identifiers.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/settings_table.h"
#include "effects/card/effect_card.h"
#include "platform/com/guid.h"
#include "platform/com/type_info.h"
#include "resources/identifiers.h"

namespace zk::catalog {

struct Filter {
    const EffectCard& card;
    const FilterDescriptor& descriptor;  // the card's
    const res::FilterClassIds& ids;      // class, page, About page, automation interface

    std::string_view name() const { return descriptor.hostName; }
};

std::span<const Filter> filters();
// The filter whose host name is `hostName` ("bumpmap"), or null.
const Filter* find(std::string_view hostName);
// The filter of this class identifier, or null.
const Filter* find(const CLSID& classId);

// The description of the module's type library: every filter's interface with
// its enumerations, and the common interfaces. Built once.
std::shared_ptr<const com::TypeLibDesc> typeLibrary();

// One of the module's creatable classes: for each filter, in identifier order
// (res::filterClasses()), the filter, its property page and its About page.
struct ModuleClass {
    std::string name;  // "NELM Video EFX Glass Tile Filter Property Page"
    CLSID classId;
    std::string createdClass;  // "GlassTileFilter", "GlassTilePropertyPage" or "AboutPage"
};

// The module's class-factory table as data, in its order.
std::span<const ModuleClass> moduleClasses();

}  // namespace zk::catalog
