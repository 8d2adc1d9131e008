#pragma once
// The Rain filter's nine settings, in field order (also the order of every store).

#include "core/settings_table.h"

namespace zk {

enum RainField : int {
    kRainEnabled,
    kRainEffectAreaEnabled,
    kRainRandomRain,
    kRainLeft,
    kRainTop,
    kRainRight,
    kRainBottom,
    kRainWaveSpeed,
    kRainDensity,
};

const FilterDescriptor& rainDescriptor();

}  // namespace zk
