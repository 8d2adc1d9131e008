#pragma once
// A filter's settings in a caller's memory record: one 4-byte little-endian slot
// per setting in the table's memory order, no header.

#include <cstdint>

#include "core/effect.h"
#include "platform/com/hresult.h"

namespace zk {

// With a null buffer and a size pointer: stores the record size (N × 4) and
// answers S_OK. With a null buffer and no size pointer: E_POINTER. Otherwise
// fills the buffer, which must hold the record size, and leaves `size` alone.
HRESULT writeToMemory(const Effect& effect, void* buffer, int32_t* size);

// Puts each slot, in slot order, through the filter's put. A null buffer gives
// E_POINTER and changes nothing; the buffer must hold the record size.
HRESULT loadFromMemory(Effect& effect, const void* buffer);

}  // namespace zk
