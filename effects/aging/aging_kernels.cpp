#include "effects/aging/aging_kernels.h"

namespace zk {

const AgingKernels& agingKernels() {
    static const AgingKernels kernels = [] {
        AgingKernels k = agingReferenceKernels();
        k.movieColors = agingMovieColorsBatched();
        if (MovieColorsKernel simd = agingMovieColorsSse41()) k.movieColors = simd;
        if (MovieColorsKernel simd = agingMovieColorsAvx2()) k.movieColors = simd;
        k.frameStart = agingFrameStartSliced();
        k.scratches = agingScratchesSliced();
        return k;
    }();
    return kernels;
}

}  // namespace zk
