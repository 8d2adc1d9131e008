#pragma once
// A filter's settings in the current user's registry: one REG_DWORD per setting
// under the filter's key, read and written in the table's registry order.

#include <cstdint>
#include <string>

#include "core/effect.h"

namespace zk {

// The load of construction and LoadSettings: each value read offering exactly 4
// bytes whatever its type, the default for a value that is missing or longer (or
// for all of them when the key cannot be opened), then the table's load rules.
// Values are stored unchecked. Never fails.
void loadFromRegistry(Effect& effect);

// The commit of destruction and CommitSettings: creates the key and writes every
// setting as a REG_DWORD. Answers the registry's result (ERROR_SUCCESS when all
// was written) for callers that report it; the filter's own methods ignore it.
int32_t commitToRegistry(const Effect& effect);

}  // namespace zk
