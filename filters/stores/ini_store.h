#pragma once
// A filter's settings in an INI file: the section named after the filter's
// display name, one "Key=decimal value" line per setting in the table's INI order.

#include <string>

#include "core/effect.h"
#include "platform/com/hresult.h"

namespace zk {

// Replaces the filter's section with the current settings. E_FAIL when the section
// cannot be removed or a key cannot be written (the keys written before stay).
HRESULT exportToIni(const Effect& effect, const std::string& fileName);

// Reads each key (default text "Error", at most 79 characters) and puts its
// decimal value through the filter's put, in INI order. A missing key, section or
// file puts 0; a key present with an empty value ends the import with E_FAIL,
// keeping the settings put before it.
HRESULT importFromIni(Effect& effect, const std::string& fileName);

// The decimal conversion of the import: blanks skipped, an optional sign, digits
// up to the first other character; no digits give 0, and a number beyond the
// 32-bit range gives the nearest 32-bit value.
int32_t decimalToInt32(const char* text);

}  // namespace zk
