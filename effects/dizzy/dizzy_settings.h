#pragma once
// The Dizzy filter's eight settings, in field order (also the order of every store).

#include "core/settings_table.h"

namespace zk {

enum DizzyField : int {
    kDizzyEnabled,
    kDizzyEffectAreaEnabled,
    kDizzyLeft,
    kDizzyTop,
    kDizzyRight,
    kDizzyBottom,
    kDizzyZoomLevel,
    kDizzyRotationSpeed,
};

const FilterDescriptor& dizzyDescriptor();

}  // namespace zk
