#pragma once
// The module's string table: page titles and the help-line texts, which are
// keyed by the id of the control they explain.

#include "platform/win/string_table.h"

namespace zk::res {

win::StringTable pageStrings();

}  // namespace zk::res
