#include "effects/aging/aging_kernels.h"

namespace zk {

const AgingKernels& agingKernels() {
    static const AgingKernels kernels = [] {
        AgingKernels k = agingReferenceKernels();
        k.movieColors = agingMovieColorsBatched();
        return k;
    }();
    return kernels;
}

}  // namespace zk
