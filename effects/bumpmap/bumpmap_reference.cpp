// The Bump Map kernels as plainly as they can be written: the definition of correct output.

#include <cmath>
#include <cstdint>

#include "effects/bumpmap/bumpmap_kernels.h"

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

namespace {

// Byte 0 (blue in a video frame) carries 0.30 and byte 2 (red) 0.11, summed in this order.
void greyRowReference(const uint8_t* pixels, int32_t n, const uint8_t* heights, uint8_t* out) {
    for (int32_t x = 0; x < n; ++x) {
        const uint8_t* p = pixels + static_cast<ptrdiff_t>(x) * 3;
        const double grey = 0.11 * p[2] + 0.59 * p[1] + 0.30 * p[0] + 0.001 + 0.5;
        out[x] = heights[static_cast<int32_t>(grey)];
    }
}

// The shade of one pixel from its gradient. 64-bit where a restored Ambient outside
// 0 .. 255 would overflow 32 bits; in range every value fits 32 bits.
int64_t shadeOf(int32_t nx, int32_t ny, bool flat, const BumpLighting& light, int32_t ambient) {
    if (flat) return light.lz;
    const int32_t d = light.lx * nx + light.ly * ny + light.nzLz;
    if (d < 0) return static_cast<int32_t>(ambient * light.compensation);
    const int32_t length2 = nx * nx + ny * ny + light.nz2;
    const int32_t shade = static_cast<int32_t>(d / std::sqrt(static_cast<double>(length2)));
    int32_t t = static_cast<int32_t>(light.compensation * 255.0 - shade);
    if (t < 0) t = 0;
    return shade + (int64_t{ambient} * t) / 255;
}

void shadeRowReference(const uint8_t* in, uint8_t* out, int32_t n, const uint8_t* m1,
                       const uint8_t* m2, const uint8_t* m3, const BumpLighting& light,
                       int32_t ambient) {
    for (int32_t x = 0; x < n; ++x) {
        const int32_t x1 = x == 0 ? n - 1 : x - 1;
        const int32_t x3 = x == n - 1 ? 0 : x + 1;
        int32_t nx = 0, ny = 0;
        bool flat = x == 0;
        if (!flat) {
            nx = m1[x1] + m2[x1] + m3[x1] - m1[x3] - m2[x3] - m3[x3];
            ny = m3[x1] + m3[x] + m3[x3] - m1[x1] - m1[x] - m1[x3];
            flat = nx == 0 && ny == 0;
        }
        const int64_t shade = shadeOf(nx, ny, flat, light, ambient);
        const ptrdiff_t i = static_cast<ptrdiff_t>(x) * 3;
        for (int k = 0; k < 3; ++k) out[i + k] = static_cast<uint8_t>((in[i + k] * shade) / 255);
    }
}

}  // namespace

const BumpMapKernels& bumpMapReferenceKernels() {
    static const BumpMapKernels kernels{&greyRowReference, &shadeRowReference};
    return kernels;
}

const BumpMapKernels& bumpMapKernels() {
    static const BumpMapKernels kernels = [] {
        BumpMapKernels k = bumpMapReferenceKernels();
        // Faster kernels override entries here as they are added.
        return k;
    }();
    return kernels;
}

}  // namespace zk
