/*
 * Builds the kernel sets once, on first use, each later set made by overriding the one before, and
 * hands out the selected one.
 */
#include "effects/aging/aging_kernels.h"

namespace zk {

const KernelVariants<AgingKernels>& agingKernelVariants() {
    static const KernelVariants<AgingKernels> variants = [] {
        AgingKernels k = agingReferenceKernels();
        KernelVariants<AgingKernels> v(k);
        k.movieColors = agingMovieColorsPortable();
        k.frameStart = agingFrameStartSliced();
        k.scratches = agingScratchesSliced();
        k.pits = agingPitsSliced();
        k.dust = agingDustSliced();
        k.frame = agingFrameOverlapped();
        v.add("portable", 0, k);
        // A SIMD set replaces only movieColors and keeps the portable set's passes and frame; a
        // null kernel adds no entry.
        if (MovieColorsKernel simd = agingMovieColorsSse41()) {
            k.movieColors = simd;
            v.add("sse4.1", kCpuSse41, k);
        }
        if (MovieColorsKernel simd = agingMovieColorsAvx2()) {
            k.movieColors = simd;
            v.add("avx2", kCpuAvx2, k);
        }
        if (MovieColorsKernel simd = agingMovieColorsAvx512()) {
            k.movieColors = simd;
            // Both CPU bits are needed because this kernel hands the single-channel and luminance
            // modes to the AVX2 kernel.
            v.add("avx512", kCpuAvx2 | kCpuAvx512, k);
        }
        return v;
    }();
    return variants;
}

const AgingKernels& agingKernels() {
    return agingKernelVariants().selected();
}

}  // namespace zk
