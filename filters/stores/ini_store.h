#pragma once
// A filter's settings in an INI file: the section named after the filter's
// display name, one "Key=decimal value" line per setting in the table's INI order.

#include <string>

#include "core/effect.h"
#include "platform/com/hresult.h"

namespace zk {

// Replaces the filter's section with the current settings, in one write of the
// file. E_FAIL when the file cannot be written; it is then left as it was.
HRESULT exportToIni(const Effect& effect, const std::string& fileName);

// Reads each key (at most 79 characters) and puts its decimal value through the
// filter's put, in INI order. A key the file does not hold (or a missing section
// or file) leaves its setting as it was; a key present with an empty value ends
// the import with E_FAIL, keeping the settings put before it.
HRESULT importFromIni(Effect& effect, const std::string& fileName);

// The decimal conversion of the import: blanks skipped, an optional sign, digits
// up to the first other character; no digits give 0, and a number beyond the
// 32-bit range gives the nearest 32-bit value.
int32_t decimalToInt32(const char* text);

}  // namespace zk
