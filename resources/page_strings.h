#pragma once
// The module's string tables: page titles and the help-line texts, which are
// keyed by the id of the control they explain. The first table holds what every
// page shares; then each effect card's strings, in identifier order.

#include <span>

#include "platform/win/string_table.h"

namespace zk::res {

std::span<const win::StringTable> pageStrings();

}  // namespace zk::res
