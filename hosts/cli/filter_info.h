#pragma once
// `zkefx info NAME`: a filter described from the type library and its settings table.

#include "module/class_table.h"

namespace zk::cli {

// Prints the display name, the interface and every property with DISPID, type,
// default and valid values, then the interface's methods. Throws Failure when
// the type library cannot describe the filter.
void printFilterInfo(const FilterClass& entry);

}  // namespace zk::cli
