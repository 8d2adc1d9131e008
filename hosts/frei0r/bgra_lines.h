#pragma once
// The per-pixel steps of the BGRA conversions on part of one line, shared by the
// plain loops and the vectorised kernels' line ends. Offsets are in pixels.

#include <cstdint>

namespace zk::frei0r {

// Pixels from .. to - 1 of one line; the AND of their alpha bytes. With Alpha
// the alpha bytes go to alpha[from .. to - 1] too. Each pixel is read whole
// before it is written, so that a line may be packed in place.
template <bool Alpha = false>
inline uint8_t packPixels(const uint8_t* src, uint8_t* dst, uint8_t* alpha, int32_t from,
                          int32_t to) {
    uint8_t all = 0xFF;
    for (int32_t x = from; x < to; ++x) {
        const uint8_t b = src[4 * x], g = src[4 * x + 1], r = src[4 * x + 2], a = src[4 * x + 3];
        dst[3 * x + 0] = b;
        dst[3 * x + 1] = g;
        dst[3 * x + 2] = r;
        if constexpr (Alpha) alpha[x] = a;
        all &= a;
    }
    return all;
}

inline void alphaPixels(const uint8_t* src, uint8_t* alpha, int32_t from, int32_t to) {
    for (int32_t x = from; x < to; ++x) alpha[x] = src[4 * x + 3];
}

// Pixels to - 1 down to from, the last first, so that a line may be widened in
// place (its 24-bit pixels at the start of its own 32-bit line).
inline void unpackPixels(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int32_t from,
                         int32_t to) {
    for (int32_t x = to - 1; x >= from; --x) {
        const uint8_t b = src[3 * x], g = src[3 * x + 1], r = src[3 * x + 2];
        dst[4 * x + 0] = b;
        dst[4 * x + 1] = g;
        dst[4 * x + 2] = r;
        dst[4 * x + 3] = alpha ? alpha[x] : 0xFF;
    }
}

}  // namespace zk::frei0r
