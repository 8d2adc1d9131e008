#pragma once
// A filter's record in a saved filter graph: a version text of 12 UTF-16
// characters ("%011d " of the version, always 0: eleven zeros and a space), then
// one 4-byte little-endian slot per setting in the table's stream order.

#include <cstdint>

#include "core/effect.h"
#include "filters/stores/byte_stream.h"
#include "platform/com/hresult.h"

namespace zk {

inline constexpr uint32_t kStreamVersionBytes = 24;
inline constexpr int32_t kStreamVersion = 0;

// The size a saved record takes: the version text and the record.
uint64_t streamSizeMax(const FilterDescriptor& descriptor);

// Writes the version text, then the record in one write; a failing write's code
// is answered and ends the save.
HRESULT saveToStream(const Effect& effect, ByteStream& stream);

// Reads the version text (an optional '-', decimal digits, then a space, tab, CR,
// LF or NUL; anything else, or a text cut short, is VFW_E_INVALID_FILE_FORMAT),
// then the record in one read, and stores every slot unchecked. A failing read's
// code is answered; a record cut short changes nothing and answers the read's
// failure, or STG_E_READFAULT when the read itself reported success.
// `version` (may be null) receives the version number read.
HRESULT loadFromStream(Effect& effect, ByteStream& stream, int32_t* version = nullptr);

}  // namespace zk
