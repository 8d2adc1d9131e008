#pragma once
// The Bump Map filter's fourteen settings, in field order (also the order of every store).

#include "core/settings_table.h"

namespace zk {

enum BumpMapField : int {
    kBumpEnabled,
    kBumpEffectAreaEnabled,
    kBumpUseBuffer,
    kBumpInvert,
    kBumpLeft,
    kBumpTop,
    kBumpRight,
    kBumpBottom,
    kBumpLightAngle,
    kBumpElevation,
    kBumpDepth,
    kBumpXOffset,
    kBumpYOffset,
    kBumpAmbient,
};

const FilterDescriptor& bumpMapDescriptor();

}  // namespace zk
