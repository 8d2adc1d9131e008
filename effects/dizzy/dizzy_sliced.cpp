// The Dizzy blend in row slices: the same bytes as the reference. Every row reads
// only the previous result and the input and writes only its own row of the next
// result and of the output, so rows split freely.

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "effects/dizzy/dizzy_kernels.h"
#include "effects/dizzy/dizzy_rows.h"

namespace zk {
namespace {

using dizzy::BlendJob;
using dizzy::BlendRowFn;

// Pixel by pixel, a run at a time where runs are long: along a run the sample
// pointer only steps by one pixel.
void portableRow(const BlendJob& j, uint32_t y) {
    const uint32_t u = dizzy::rowU(j, y);
    const uint32_t v = dizzy::rowV(j, y);
    if (!dizzy::longRuns(j.runs)) return dizzy::blendPixels(j, y, 0, j.w, u, v);
    for (uint32_t m = 0; m < j.w;) {
        const uint32_t um = u + m * j.du;
        const uint32_t vm = v + m * j.dv;
        const dizzy::Run run = dizzy::runAt(j, um, vm, j.w - m);
        if (run.offset == dizzy::kLoneSample) {
            dizzy::blendPixels(j, y, m, m + 1, um, vm);
        } else {
            const uint8_t* sample = j.previous + run.offset;
            dizzy::blendPixelsWith(j, y, m, m + run.length, [&] {
                const uint8_t* here = sample;
                sample += 3;
                return here;
            });
        }
        m += run.length;
    }
}

template <BlendRowFn (*row)()>
void blendSliced(ConstFrameView in, DizzyImages images, AreaRect rect, DizzyTransform tf,
                 FrameView out, SliceExecutor& slices) {
    const int64_t pixels = int64_t{rect.width} * rect.height;
    if (pixels <= 0) return;
    // Past two billion pixels the index no longer fits the unsigned 32-bit forms of
    // the rows; the reference handles any size.
    if (pixels > std::numeric_limits<int32_t>::max())
        return dizzyReferenceKernels().blend(in, images, rect, tf, out, slices);
    const ptrdiff_t stride = images.stride;
    const ptrdiff_t first = ptrdiff_t(rect.y0) * stride + ptrdiff_t(rect.x0) * 3;
    // The images' bytes, padding included, from row 0 of the previous result.
    const int64_t rowBytes = std::abs(int64_t{stride});
    const int64_t lowest = std::min<int64_t>(0, int64_t{stride} * (in.height - 1));
    const int64_t highest = std::max<int64_t>(0, int64_t{stride} * (in.height - 1)) + rowBytes +
                            int64_t(kDizzyImagePadding);
    // Rows are taken in the order that walks the images upwards through memory: where
    // they lie downwards, so do a top-down frame's, which were the reason.
    const int rowStep = stride < 0 ? -1 : 1;
    const BlendJob job{
        in,
        out,
        images.previous + first,
        images.next + first,
        stride,
        rect.x0,
        rect.y0,
        uint32_t(rect.width),
        uint32_t(rect.height),
        int32_t(pixels - 1),
        stride == ptrdiff_t(rect.width) * 3,
        (int64_t(rect.height) - 1) * rowBytes + int64_t(rect.width) * 3 <
            std::numeric_limits<int32_t>::max(),
        uint32_t(tf.du),
        uint32_t(tf.dv),
        uint32_t(tf.ustart),
        uint32_t(tf.vstart),
        lowest - first,
        highest - 16 - first,
        dizzy::runSteps(tf.du, tf.dv),
        rowStep * stride,
        2 * rowStep * in.stride,
    };
    const BlendRowFn blendRow = row();
    slices.run(rect.height, [&](int32_t begin, int32_t end) {
        if (rowStep < 0)
            for (int32_t y = end; y-- > begin;) blendRow(job, uint32_t(y));
        else
            for (int32_t y = begin; y < end; ++y) blendRow(job, uint32_t(y));
    });
}

template <BlendRowFn (*row)()>
const DizzyKernels& slicedKernels() {
    static const DizzyKernels kernels{&blendSliced<row>};
    return kernels;
}

}  // namespace

namespace dizzy {

BlendRowFn portableBlendRow() {
    return &portableRow;
}

}  // namespace dizzy

const KernelVariants<DizzyKernels>& dizzyKernelVariants() {
    static const KernelVariants<DizzyKernels> variants = [] {
        KernelVariants<DizzyKernels> v(dizzyReferenceKernels());
        v.add("portable", 0, slicedKernels<&dizzy::portableBlendRow>());
#if defined(__x86_64__)
        v.add("avx2", kCpuAvx2, slicedKernels<&dizzy::avx2BlendRow>());
        v.add("avx2-runs", kCpuAvx2, slicedKernels<&dizzy::avx2RunsBlendRow>());
#endif
        return v;
    }();
    return variants;
}

const DizzyKernels& dizzyKernels() {
    return dizzyKernelVariants().selected();
}

}  // namespace zk
