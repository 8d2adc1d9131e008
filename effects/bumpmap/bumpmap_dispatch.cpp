// The kernel table: the reference, overridden entry by entry by faster kernels.

#include "effects/bumpmap/bumpmap_kernel_impl.h"

namespace zk {

const KernelVariants<BumpMapKernels>& bumpMapKernelVariants() {
    static const KernelVariants<BumpMapKernels> variants = [] {
        using namespace bumpmap;
        // One k is edited step by step, so each variant inherits what the earlier ones set:
        // "portable" still shades with shadeRowReference, and both vector variants keep the sliced
        // frame walk.
        BumpMapKernels k{&greyRowReference, &shadeRowReference, &shadeBumpFramePlaced};
        KernelVariants<BumpMapKernels> v(k);
        k.greyRow = &greyRowInteger;
        k.frame = &shadeBumpFrameSliced;
        v.add("portable", 0, k);
#if defined(__x86_64__)
        k.greyRow = &greyRowAvx2;
        k.shadeRow = &shadeRowAvx2Estimated;
        v.add("avx2", kCpuAvx2, k);
        k.greyRow = &greyRowAvx512;
        k.shadeRow = &shadeRowAvx512;
        // Needs the AVX2 bit as well, because greyRowAvx512 hands rows under 32 pixels and unusual
        // height tables to greyRowAvx2.
        v.add("avx512", kCpuAvx2 | kCpuAvx512, k);
#endif
        return v;
    }();
    return variants;
}

const BumpMapKernels& bumpMapReferenceKernels() {
    return bumpMapKernelVariants().reference();
}

const BumpMapKernels& bumpMapKernels() {
    return bumpMapKernelVariants().selected();
}

}  // namespace zk
