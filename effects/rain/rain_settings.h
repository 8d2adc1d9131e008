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

// The largest WaveSpeed and Density a put stores; a frame never does more.
inline constexpr int32_t kRainMaxWaveSpeed = 10;
inline constexpr int32_t kRainMaxDensity = 100;

const FilterDescriptor& rainDescriptor();

}  // namespace zk
