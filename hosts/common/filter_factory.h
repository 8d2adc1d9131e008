#pragma once
// The one place where hosts make filter objects.

#include "platform/com/guid.h"
#include "platform/dshow/interfaces.h"

namespace zk::host {

// A new filter of the pack's class `classId` (one reference), or null with the
// reason in `hr`: REGDB_E_CLASSNOTREG for a class that is not one of the pack's.
ComPtr<IBaseFilter> createFilter(const CLSID& classId, HRESULT* hr);

}  // namespace zk::host
