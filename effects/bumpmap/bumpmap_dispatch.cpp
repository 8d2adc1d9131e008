// The kernel table: the reference, overridden entry by entry by what this machine runs faster.

#include <vector>

#include "effects/bumpmap/bumpmap_kernel_impl.h"

namespace zk {

std::span<const BumpMapKernelSet> bumpMapKernelSets() {
    static const std::vector<BumpMapKernelSet> sets = [] {
        using namespace bumpmap;
        std::vector<BumpMapKernelSet> s;
        s.push_back({"reference", {&greyRowReference, &shadeRowReference}});
        s.push_back({"integer", {&greyRowInteger, &shadeRowReference}});
        if (cpuHasAvx2()) s.push_back({"avx2", {&greyRowAvx2, &shadeRowAvx2}});
        return s;
    }();
    return sets;
}

const BumpMapKernels& bumpMapReferenceKernels() {
    return bumpMapKernelSets().front().kernels;
}

const BumpMapKernels& bumpMapKernels() {
    return bumpMapKernelSets().back().kernels;
}

}  // namespace zk
