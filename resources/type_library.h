#pragma once
// The type library ZKEMiscellaneousFXLib: the enumerations, the common
// interfaces IZKMCommon1 and IZKMCommon, one dual interface per filter
// generated from the filter's settings table, and one class per filter.

#include <memory>
#include <span>

#include "core/settings_table.h"
#include "platform/com/type_info.h"
#include "resources/identifiers.h"

namespace zk::res {

// A filter of the library: its settings table and its identifiers.
struct TypeLibFilter {
    const FilterDescriptor* descriptor;
    const FilterClassIds* ids;
};

// The library for these filters.
std::shared_ptr<const com::TypeLibDesc> buildTypeLibrary(std::span<const TypeLibFilter> filters);

// The library of the module: every filter of the effect catalog. Built once.
std::shared_ptr<const com::TypeLibDesc> moduleTypeLibrary();

// The module's file path, with the library registered as the resource stored
// in it, so that LoadTypeLib of this path finds it. Empty when the module's path
// cannot be found.
std::string moduleTypeLibraryPath();

// Help text of an effect interface property's accessors ("property Enabled").
std::string propertyHelpString(std::string_view property);

}  // namespace zk::res
