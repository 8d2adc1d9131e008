/*
 * Converts between BGRA and BGR frames, through plain loops or a vectorised set of kernels. The
 * public functions forward to the set that bgraKernelVariants has selected, and the plain loops
 * are its baseline. BGRA lines count from the top and BGR rows from the bottom, so the loops pair
 * line t with row height - 1 - t.
 */
#include "hosts/frei0r/bgra_frames.h"

#include "hosts/frei0r/bgra_kernels.h"
#include "hosts/frei0r/bgra_lines.h"

namespace zk::frei0r {
namespace {

// Widened before multiplying, so that offsets of large frames are computed in size_t.
size_t pitchOf(int32_t width) {
    return static_cast<size_t>(width) * 4;
}

}  // namespace

bool packBgraPlain(const uint8_t* bgra, FrameView bgr) {
    // Results are combined with AND, so one alpha byte below 255 clears a bit for good. A frame
    // without lines answers true.
    uint8_t all = 0xFF;
    for (int32_t t = 0; t < bgr.height; ++t)
        all &= packPixels(bgra + pitchOf(bgr.width) * t, bgr.row(bgr.height - 1 - t), nullptr, 0,
                          bgr.width);
    return all == 0xFF;
}

bool packBgraWithAlphaPlain(const uint8_t* bgra, FrameView bgr, uint8_t* alpha) {
    uint8_t all = 0xFF;
    for (int32_t t = 0; t < bgr.height; ++t)
        all &= packPixels<true>(bgra + pitchOf(bgr.width) * t, bgr.row(bgr.height - 1 - t),
                                alpha + static_cast<size_t>(bgr.width) * t, 0, bgr.width);
    return all == 0xFF;
}

void copyAlphaPlain(const uint8_t* bgra, int32_t width, int32_t height, uint8_t* alpha) {
    for (int32_t t = 0; t < height; ++t)
        alphaPixels(bgra + pitchOf(width) * t, alpha + static_cast<size_t>(width) * t, 0, width);
}

void unpackToBgraPlain(ConstFrameView bgr, const uint8_t* alpha, uint8_t* bgra) {
    for (int32_t t = bgr.height - 1; t >= 0; --t)
        unpackPixels(bgr.row(bgr.height - 1 - t),
                     alpha ? alpha + static_cast<size_t>(bgr.width) * t : nullptr,
                     bgra + pitchOf(bgr.width) * t, 0, bgr.width);
}

const KernelVariants<BgraKernels>& bgraKernelVariants() {
    // Built once, on first use; C++ makes this initialisation thread-safe.
    static const KernelVariants<BgraKernels> variants = [] {
        KernelVariants<BgraKernels> v(
            {packBgraPlain, packBgraWithAlphaPlain, copyAlphaPlain, unpackToBgraPlain});
#if defined(__x86_64__)
        v.add("ssse3", kCpuSse41, ssse3BgraKernels());
        // Needs both CPU flags, since the AVX2 kernels also take 16-pixel SSSE3 steps at line
        // ends.
        v.add("avx2", kCpuSse41 | kCpuAvx2, avx2BgraKernels());
#endif
        return v;
    }();
    return variants;
}

// Callers may rely on the same result whichever set is selected.
bool packBgra(const uint8_t* bgra, FrameView bgr) {
    return bgraKernelVariants().selected().pack(bgra, bgr);
}

bool packBgraWithAlpha(const uint8_t* bgra, FrameView bgr, uint8_t* alpha) {
    return bgraKernelVariants().selected().packWithAlpha(bgra, bgr, alpha);
}

void copyAlpha(const uint8_t* bgra, int32_t width, int32_t height, uint8_t* alpha) {
    bgraKernelVariants().selected().copyAlpha(bgra, width, height, alpha);
}

void unpackToBgra(ConstFrameView bgr, const uint8_t* alpha, uint8_t* bgra) {
    bgraKernelVariants().selected().unpack(bgr, alpha, bgra);
}

}  // namespace zk::frei0r
