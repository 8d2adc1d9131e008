#pragma once
// The Aging filter's 25 settings, in field order. The field order is the order of
// the memory record, the stream record and the registry; the INI file has its own.

#include <cstdint>

#include "core/settings_table.h"

namespace zk {

enum AgingField : int {
    kAgingEnabled,
    kAgingEffectAreaEnabled,
    kAgingEnableMovieColors,
    kAgingEnableScratches,
    kAgingEnablePits,
    kAgingEnableDust,
    kAgingRandomDust,
    kAgingRandomDustDensity,
    kAgingAlwaysAddDust,
    kAgingRandomPits,
    kAgingRandomPitsDensity,
    kAgingAlwaysAddPits,
    kAgingLeft,
    kAgingTop,
    kAgingRight,
    kAgingBottom,
    kAgingMovieColors,
    kAgingMaximumScratches,
    kAgingScratchHeight,
    kAgingDustDensity,
    kAgingPitsDensity,
    kAgingDustColor,
    kAgingPitsColor,
    kAgingDustColorType,
    kAgingPitsColorType,
};

// MOVIE_COLORS: which channels the movie-colours pass starts from.
enum AgingMovieColors : int32_t {
    kColorAll = 1,
    kColorCh1 = 2,
    kColorCh2 = 4,
    kColorCh3 = 8,
    kColorLuminance = 16,
};

// NOISE_COLORS: where the dust and pits passes take their colour from.
enum AgingNoiseColors : int32_t {
    kNoiseRandom = 1,
    kNoiseOriginal = 2,
    kNoiseCustom = 4,
};

// Built-in colours of dust and pits (COLORREF layout: red in the low byte).
inline constexpr int32_t kDefaultDustColor = 0x10101010;
inline constexpr int32_t kDefaultPitsColor = static_cast<int32_t>(0xC0C0C0C0u);

const FilterDescriptor& agingDescriptor();

}  // namespace zk
