// Grey heights in integer arithmetic, equal to the floating-point rule for every colour.
//
// 0.11·b2 + 0.59·b1 + 0.30·b0 is S / 100 with S = 11·b2 + 59·b1 + 30·b0, so the
// index trunc(S / 100 + 0.501) is (S + 50) / 100: the fraction 0.001 keeps every sum
// at least 0.001 away from the next integer, far more than the rounding error of the
// double evaluation. (x × 5243) >> 19 is x / 100 for every x up to 25550.

#include <array>
#include <cstring>

#include "effects/bumpmap/bumpmap_kernel_impl.h"

namespace zk::bumpmap {

HeightTable heightTableOf(const uint8_t* heights) {
    static const auto tables = [] {
        std::array<std::array<uint8_t, 256>, 2> t{};
        for (int i = 0; i < 256; ++i) {
            t[0][i] = static_cast<uint8_t>(i);
            t[1][i] = static_cast<uint8_t>(255 - i);
        }
        return t;
    }();
    if (std::memcmp(heights, tables[0].data(), 256) == 0) return HeightTable::Identity;
    if (std::memcmp(heights, tables[1].data(), 256) == 0) return HeightTable::Inverted;
    return HeightTable::Other;
}

void greyRowInteger(const uint8_t* pixels, int32_t n, const uint8_t* heights, uint8_t* out) {
    for (int32_t x = 0; x < n; ++x) {
        const uint8_t* p = pixels + static_cast<ptrdiff_t>(x) * 3;
        const uint32_t s = 11u * p[2] + 59u * p[1] + 30u * p[0] + 50u;
        out[x] = heights[(s * 5243u) >> 19];
    }
}

}  // namespace zk::bumpmap
