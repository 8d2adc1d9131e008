#pragma once
// The Lens filter's eight settings, in field order (also the order of every store).

#include "core/settings_table.h"

namespace zk {

enum LensField : int {
    kLensEnabled,
    kLensEffectAreaEnabled,
    kLensKeepOriginalSurroundings,
    kLensLeft,
    kLensTop,
    kLensRight,
    kLensBottom,
    kLensRefraction,
};

const FilterDescriptor& lensDescriptor();

}  // namespace zk
