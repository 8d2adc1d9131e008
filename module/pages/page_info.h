#pragma once
// What every page of the module adds to the page information the platform
// base fills: no document string, the help topic of the filter's name as the
// help file, no help context.

#include <string_view>

#include "platform/com/property_pages.h"

namespace zk::pages {

// The help file is a 520-byte block (260 wide characters with the zero) from
// CoTaskMemAlloc; a longer topic is cut short so that the block stays terminated.
void setPageHelpInfo(PROPPAGEINFO& info, std::string_view filterName);

}  // namespace zk::pages
