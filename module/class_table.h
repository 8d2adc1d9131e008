#pragma once
// The module's class table: a filter for each effect card (effectCards()) with
// everything the filter layer, the type library, the graph files and every host
// need of it (settings table, identifiers, effect create functions, extra
// interface methods). The filters are in the effect list's order, the order the
// hosts list them; the class-factory table orders its entries by identifier
// family (res::filterClasses()).

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "filters/automation/filter_class.h"
#include "platform/com/type_info.h"

namespace zk {

std::span<const FilterClass> filterTable();
// The filter whose descriptor has this host name ("bumpmap"), or null.
const FilterClass* findFilter(std::string_view hostName);
// The filter of this class identifier, or null.
const FilterClass* findFilter(const CLSID& classId);

// The module's type library: every filter of the table. Built once.
std::shared_ptr<const com::TypeLibDesc> moduleTypeLibrary();
// The module's file path, with the library registered as the resource stored
// in it, so that LoadTypeLib of this path finds it. Empty when the module's path
// cannot be found.
std::string moduleTypeLibraryPath();
// LoadTypeLib of the module's file: the loader every filter of the table uses.
HRESULT loadModuleTypeLibrary(ITypeLib** lib);

}  // namespace zk
