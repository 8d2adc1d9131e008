#pragma once
// A filter described for people: its names, its interface and every property
// with DISPID, type, default and valid values, taken from the type library (names,
// types, help) and the settings table (defaults, put rules, descriptions).

#include <string>
#include <vector>

#include "core/settings_table.h"
#include "platform/com/type_info.h"

namespace zk {

struct PropertyDescription {
    std::string name;
    DISPID dispid = 0;
    std::string type;  // "VARIANT_BOOL", "I4" or the enumeration's name
    int32_t defaultValue = 0;
    std::string values;       // what a put accepts, e.g. "0..64" or "one of COLOR_ALL=1, ..."
    std::string help;         // the type library's help string
    std::string description;  // what the setting does (the settings table's)
    bool isColour = false;    // a COLORREF, read and written as #RRGGBB
};

struct FilterDescription {
    std::string displayName;
    std::string interfaceName;
    std::string interfaceId;  // "{...}"
    std::string interfaceHelp;
    std::vector<PropertyDescription> properties;  // DISPID order
    std::vector<std::string> methods;             // "SetMapBuffer(pBuffer, lWidth, lHeight)"
};

// Fails with the type library's code when it lacks the filter's interface.
HRESULT describeFilter(const FilterDescriptor& filter, FilterDescription& out, ITypeLib& lib);

}  // namespace zk
