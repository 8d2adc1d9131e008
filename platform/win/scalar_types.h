#pragma once
// The scalar type names the COM-style interfaces are written in, with the
// widths they have on the original platform (32-bit LONG and ULONG).

#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using LCID = uint32_t;
using BOOL = int32_t;
using LONGLONG = int64_t;
using REFERENCE_TIME = int64_t;  // 100 ns units

// Characters of the automation strings: UTF-16 code units.
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
