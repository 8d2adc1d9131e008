// The kernel table: the reference, overridden entry by entry by what this machine runs faster.

#include <string_view>
#include <vector>

#include "effects/bumpmap/bumpmap_kernel_impl.h"

namespace zk {

std::span<const BumpMapKernelSet> bumpMapKernelSets() {
    static const std::vector<BumpMapKernelSet> sets = [] {
        using namespace bumpmap;
        std::vector<BumpMapKernelSet> s;
        s.push_back({"reference", {&greyRowReference, &shadeRowReference, &shadeBumpFramePlaced}});
        s.push_back({"integer", {&greyRowInteger, &shadeRowReference, &shadeBumpFrameSliced}});
#if defined(__x86_64__)
        if (__builtin_cpu_supports("avx2")) {
            s.push_back({"avx2", {&greyRowAvx2, &shadeRowAvx2, &shadeBumpFrameSliced}});
            s.push_back(
                {"avx2-estimated", {&greyRowAvx2, &shadeRowAvx2Estimated, &shadeBumpFrameSliced}});
        }
#endif
        return s;
    }();
    return sets;
}

const BumpMapKernels& bumpMapReferenceKernels() {
    return bumpMapKernelSets().front().kernels;
}

// The shading that estimates the quotient in single precision (and proves each
// result against an error bound) stays available and tested, but is not chosen:
// the selected kernels evaluate every floating-point expression with the same
// operations in the same order as the reference.
const BumpMapKernels& bumpMapKernels() {
    const auto sets = bumpMapKernelSets();
    for (auto it = sets.rbegin(); it != sets.rend(); ++it)
        if (std::string_view(it->name) != "avx2-estimated") return it->kernels;
    return sets.front().kernels;
}

}  // namespace zk
