#pragma once
// `zkefx info NAME`: a filter described from the type library and its settings table.

#include "module/catalog.h"

namespace zk::cli {

// Prints the display name, the interface and every property with DISPID, type,
// default and valid values, then the interface's methods. Throws Failure when
// the filter cannot be made or its type library cannot describe it. The type
// library is the one the module's filter object gives for its interface.
void printFilterInfo(const catalog::Filter& entry);

}  // namespace zk::cli
