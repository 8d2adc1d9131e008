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

// A method of an effect interface beyond its properties. Every such method
// takes a byte buffer and its size: (pBuffer, lWidth, lHeight).
struct BufferMethod {
    MEMBERID memid;
    std::string_view name;  // "SetMapBuffer"
    std::string_view help;
};

// A filter of the library: its settings table, its identifiers and the extra
// methods of its interface.
struct TypeLibFilter {
    const FilterDescriptor* descriptor;
    const FilterClassIds* ids;
    std::span<const BufferMethod> methods = {};
};

// The library for these filters (the module's is built from its class table).
std::shared_ptr<const com::TypeLibDesc> buildTypeLibrary(std::span<const TypeLibFilter> filters);

// Help text of an effect interface property's accessors ("property Enabled").
std::string propertyHelpString(std::string_view property);

}  // namespace zk::res
