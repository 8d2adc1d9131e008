// The BGRA conversions in 16-pixel SSSE3 steps, the line ends one pixel at a
// time.
#include "hosts/frei0r/bgra_kernels.h"
#include "hosts/frei0r/bgra_lines.h"
#if defined(__x86_64__)
#include "hosts/frei0r/bgra_steps_ssse3.h"

namespace zk::frei0r {
namespace {

// The cast comes before the multiplication, so line offsets built from the pitch are computed in
// size_t. In a 40000 x 40000 frame they reach 6.4 billion bytes, beyond int32_t.
size_t pitchOf(int32_t width) {
    return static_cast<size_t>(width) * 4;
}

// Picture line t goes to row height - 1 - t, because rows are counted from the bottom. Opacity is
// gathered in two accumulators, one for the vector steps and one for the line ends, and joined at
// the return.
template <bool Alpha>
__attribute__((target("ssse3"))) bool packLinesSsse3(const uint8_t* bgra, FrameView bgr,
                                                     uint8_t* alpha) {
    const int32_t w = bgr.width;
    const int32_t steps = w / kStep16 * kStep16;
    __m128i all = _mm_set1_epi8(-1);
    uint8_t allEnds = 0xFF;
    for (int32_t t = 0; t < bgr.height; ++t) {
        const uint8_t* src = bgra + pitchOf(w) * t;
        uint8_t* dst = bgr.row(bgr.height - 1 - t);
        uint8_t* a = Alpha ? alpha + static_cast<size_t>(w) * t : nullptr;
        for (int32_t x = 0; x < steps; x += kStep16)
            packStep16<Alpha>(src + 4 * x, dst + 3 * x, Alpha ? a + x : nullptr, all);
        // The end follows the steps because in place its output lands on input they read: at width
        // 40 it writes bytes 96 .. 119 of the first line, which hold BGRA pixels 24 .. 29.
        allEnds &= packPixels<Alpha>(src, dst, a, steps, w);
    }
    return allEnds == 0xFF && alphaBytesOpaque(all);
}

bool packSsse3(const uint8_t* bgra, FrameView bgr) {
    return packLinesSsse3<false>(bgra, bgr, nullptr);
}

bool packWithAlphaSsse3(const uint8_t* bgra, FrameView bgr, uint8_t* alpha) {
    return packLinesSsse3<true>(bgra, bgr, alpha);
}

__attribute__((target("ssse3"))) void copyAlphaSsse3(const uint8_t* bgra, int32_t width,
                                                     int32_t height, uint8_t* alpha) {
    const int32_t steps = width / kStep16 * kStep16;
    for (int32_t t = 0; t < height; ++t) {
        const uint8_t* src = bgra + pitchOf(width) * t;
        uint8_t* a = alpha + static_cast<size_t>(width) * t;
        for (int32_t x = 0; x < steps; x += kStep16) alphaStep16(src + 4 * x, a + x);
        alphaPixels(src, a, steps, width);
    }
}

// Lines from the bottom of the picture up, each from its end: a top-down 24-bit
// frame at the start of the BGRA buffer is widened in place.
template <bool Plane>
__attribute__((target("ssse3"))) void unpackLinesSsse3(ConstFrameView bgr, const uint8_t* alpha,
                                                       uint8_t* bgra) {
    const int32_t w = bgr.width;
    const int32_t steps = w / kStep16 * kStep16;
    for (int32_t t = bgr.height - 1; t >= 0; --t) {
        const uint8_t* src = bgr.row(bgr.height - 1 - t);
        const uint8_t* a = Plane ? alpha + static_cast<size_t>(w) * t : nullptr;
        uint8_t* dst = bgra + pitchOf(w) * t;
        // Here the end goes first: at width 40 the step for pixels 16 .. 31 writes bytes 64 ..
        // 127, over the end's 24-bit input at 96 .. 119.
        unpackPixels(src, a, dst, steps, w);
        // Below 16 pixels steps is 0, so x starts at -16 and no step runs; x must stay signed.
        for (int32_t x = steps - kStep16; x >= 0; x -= kStep16)
            unpackStep16<Plane>(src + 3 * x, Plane ? a + x : nullptr, dst + 4 * x);
    }
}

void unpackSsse3(ConstFrameView bgr, const uint8_t* alpha, uint8_t* bgra) {
    if (alpha)
        unpackLinesSsse3<true>(bgr, alpha, bgra);
    else
        unpackLinesSsse3<false>(bgr, alpha, bgra);
}

}  // namespace

BgraKernels ssse3BgraKernels() {
    return {packSsse3, packWithAlphaSsse3, copyAlphaSsse3, unpackSsse3};
}

}  // namespace zk::frei0r

#endif
