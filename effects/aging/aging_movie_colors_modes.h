#pragma once
// What the movie-colour kernels share: the choice of a kernel instance per
// MOVIE_COLORS mode (unknown modes act as all channels) and the one-pixel rule
// the vector kernels finish their rows with.

#include <cstdint>
#include <type_traits>

#include "effects/aging/aging_settings.h"

namespace zk::aging {

// Calls `f(std::integral_constant<int32_t, Mode>{})` for the mode.
template <typename F>
inline void withMovieColorsMode(int32_t mode, F&& f) {
    switch (mode) {
        case kColorCh1:
            return f(std::integral_constant<int32_t, kColorCh1>{});
        case kColorCh2:
            return f(std::integral_constant<int32_t, kColorCh2>{});
        case kColorCh3:
            return f(std::integral_constant<int32_t, kColorCh3>{});
        case kColorLuminance:
            return f(std::integral_constant<int32_t, kColorLuminance>{});
        default:
            return f(std::integral_constant<int32_t, kColorAll>{});
    }
}

// One pixel of the movie colours with the draw `r`: the base value per byte, a
// quarter taken off, 24 added and 16 more where the draw's bit says so.
template <int32_t Mode>
inline void movieColorsPixel(const uint8_t* b, uint8_t* o, uint32_t r) {
    int32_t k[3];
    if constexpr (Mode == kColorAll) {
        k[0] = b[0], k[1] = b[1], k[2] = b[2];
    } else if constexpr (Mode == kColorLuminance) {
        k[0] = k[1] = k[2] = (11 * b[0] + 61 * b[1] + 28 * b[2]) / 100;
    } else {
        constexpr int c = Mode == kColorCh1 ? 0 : Mode == kColorCh2 ? 1 : 2;
        k[0] = k[1] = k[2] = b[c];
    }
    for (int j = 0; j < 3; ++j)
        o[j] = static_cast<uint8_t>(k[j] - (k[j] >> 2) + 24 + 16 * ((r >> (12 + 8 * j)) & 1));
}

}  // namespace zk::aging
