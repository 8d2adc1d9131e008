#include "effects/aging/aging_kernels.h"

namespace zk {

const AgingKernels& agingKernels() {
    static const AgingKernels kernels = [] {
        AgingKernels k = agingReferenceKernels();
        // Faster kernels override entries here as they are added.
        return k;
    }();
    return kernels;
}

}  // namespace zk
