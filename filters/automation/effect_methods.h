#pragma once
// Methods an effect interface has beyond its properties, reached through hooks
// the effect supplies (one row per effect that has any).

#include <string_view>

#include "core/effect.h"
#include "platform/com/hresult.h"
#include "platform/com/types.h"

namespace zk {

// SetMapBuffer(pBuffer, lWidth, lHeight) of the Bump Map interface.
using SetMapBufferHook = HRESULT (*)(Effect& effect, const BYTE* buffer, LONG width, LONG height);

struct EffectMethods {
    std::string_view cliName;
    SetMapBufferHook setMapBuffer = nullptr;
};

// The row of this filter, or null.
const EffectMethods* findEffectMethods(const FilterDescriptor& descriptor);

}  // namespace zk
