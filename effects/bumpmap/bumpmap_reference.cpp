// The Bump Map kernels as plainly as they can be written: the definition of correct output.

#include <cmath>
#include <cstdint>

#include "effects/bumpmap/bumpmap_kernel_impl.h"

namespace zk {

BumpLighting computeBumpLighting(int32_t lightAngle, int32_t elevation, int32_t depth,
                                 bool invert) {
    constexpr double kRadiansPerDegree = 0.017453292519943295;
    const double az = lightAngle * kRadiansPerDegree;
    const double el = elevation * kRadiansPerDegree;
    BumpLighting light;
    light.lx = static_cast<int32_t>(std::cos(az) * std::cos(el) * 255.0);
    light.ly = static_cast<int32_t>(std::sin(az) * std::cos(el) * 255.0);
    light.lz = static_cast<int32_t>(255.0 * std::sin(el));
    light.compensation = std::sin(el);
    // 1530 = 6 × 255, the largest gradient. Only a restored value can be 0.
    light.nz = 1530 / (depth == 0 ? 1 : depth);
    light.nz2 = light.nz * light.nz;
    light.nzLz = light.nz * light.lz;
    for (int i = 0; i < 256; ++i) light.heights[i] = static_cast<uint8_t>(invert ? 255 - i : i);
    return light;
}

namespace bumpmap {

// Byte 0 (blue in a video frame) carries 0.30 and byte 2 (red) 0.11, summed in this order.
void greyRowReference(const uint8_t* pixels, int32_t n, const uint8_t* heights, uint8_t* out) {
    for (int32_t x = 0; x < n; ++x) {
        const uint8_t* p = pixels + static_cast<ptrdiff_t>(x) * 3;
        const double grey = 0.11 * p[2] + 0.59 * p[1] + 0.30 * p[0] + 0.001 + 0.5;
        out[x] = heights[static_cast<int32_t>(grey)];
    }
}

void shadeRowReference(const uint8_t* in, uint8_t* out, int32_t n, const uint8_t* m1,
                       const uint8_t* m2, const uint8_t* m3, const BumpLighting& light,
                       int32_t ambient) {
    for (int32_t x = 0; x < n; ++x) shadeColumn(in, out, n, x, m1, m2, m3, light, ambient);
}

}  // namespace bumpmap
}  // namespace zk
