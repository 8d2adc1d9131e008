// Faster Dizzy blend: the same bytes as the reference, with 32-bit index arithmetic,
// no division for samples that land inside the rectangle, and the three bytes
// blended as one packed value.

#include "effects/dizzy/dizzy_fast.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zk {
namespace {

inline uint32_t loadPixel(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// Byte 0 unmasked, bytes 1 and 2 without their two low bits: no byte's sum carries
// into the next, so one addition blends all three.
inline uint32_t blendPacked(uint32_t input, uint32_t sample) {
    constexpr uint32_t kMask = 0xFCFCFF;
    return ((input & kMask) + 3 * (sample & kMask)) >> 2;
}

inline uint32_t load4(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Four bytes stored: the fourth lands on the next pixel, which is written after.
inline void storeWide(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

inline void storePixel(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}

void blendFast(ConstFrameView in, DizzyImages images, AreaRect rect, DizzyTransform tf) {
    const int64_t pixels = int64_t{rect.width} * rect.height;
    if (pixels <= 0) return;
    // Past two billion pixels the index no longer fits the unsigned 32-bit forms
    // below; the reference handles any size.
    if (pixels > std::numeric_limits<int32_t>::max()) {
        dizzyReferenceKernels().blend(in, images, rect, tf);
        return;
    }
    const uint32_t w = uint32_t(rect.width);
    const uint32_t h = uint32_t(rect.height);
    const int32_t lastIndex = int32_t(pixels - 1);
    const size_t stride = images.stride;
    const uint8_t* prevOrigin = images.previous + size_t(rect.y0) * stride + size_t(rect.x0) * 3;
    uint8_t* nextOrigin = images.next + size_t(rect.y0) * stride + size_t(rect.x0) * 3;
    // Rows of the rectangle that follow each other in memory: the linear index is
    // the pixel's place, no division needed.
    const bool contiguous = stride == size_t(w) * 3;

    uint32_t rowU = uint32_t(tf.ustart);
    uint32_t rowV = uint32_t(tf.vstart);
    const uint32_t du = uint32_t(tf.du);
    const uint32_t dv = uint32_t(tf.dv);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* src = in.row(rect.y0 + int32_t(y)) + size_t(rect.x0) * 3;
        uint8_t* dst = nextOrigin + size_t(y) * stride;
        uint32_t u = rowU;
        uint32_t v = rowV;
        const auto sampleAt = [&]() -> const uint8_t* {
            const int32_t su = int32_t(u) >> 16;
            const int32_t sv = int32_t(v) >> 16;
            const int32_t i = std::clamp(int32_t(uint32_t(sv) * w + uint32_t(su)), 0, lastIndex);
            if (contiguous) return prevOrigin + size_t(i) * 3;
            // Inside the rectangle the index is sv · w + su without wrapping.
            if (uint32_t(su) < w && uint32_t(sv) < h)
                return prevOrigin + size_t(sv) * stride + size_t(su) * 3;
            return prevOrigin + size_t(uint32_t(i) / w) * stride + size_t(uint32_t(i) % w) * 3;
        };
        // Every pixel but the row's last is followed by another one of the same row,
        // in the input and in the new result: four-byte reads and stores are safe.
        // Samples are read as four bytes thanks to the images' padding.
        uint32_t x = 0;
        for (; x + 1 < w; ++x, u += du, v += dv)
            storeWide(dst + 3 * size_t(x),
                      blendPacked(load4(src + 3 * size_t(x)), load4(sampleAt())));
        storePixel(dst + 3 * size_t(x),
                   blendPacked(loadPixel(src + 3 * size_t(x)), load4(sampleAt())));
        rowU -= dv;
        rowV += du;
    }
}

}  // namespace

void installDizzyFastKernels(DizzyKernels& k) {
    k.blend = &blendFast;
}

}  // namespace zk
