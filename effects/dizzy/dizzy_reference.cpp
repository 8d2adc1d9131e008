// The Dizzy blend as plainly as it can be written: the definition of correct output.

#include <algorithm>
#include <cstring>

#include "core/wrapping_int.h"
#include "effects/dizzy/dizzy_kernels.h"

namespace zk {
namespace {

// Positions and indexes wrap like 32-bit machine integers; >> is arithmetic.
using wrapping::add;
using wrapping::mul;
using wrapping::sub;
using wrapping::wrap;

void blendReference(ConstFrameView in, DizzyImages images, AreaRect rect, DizzyTransform tf,
                    FrameView out, SliceExecutor&) {
    const int32_t w = rect.width;
    const int64_t lastIndex = int64_t{rect.width} * rect.height - 1;
    int32_t rowU = tf.ustart;
    int32_t rowV = tf.vstart;
    for (int32_t y = 0; y < rect.height; ++y) {
        const uint8_t* src = in.row(rect.y0 + y) + static_cast<size_t>(rect.x0) * 3;
        uint8_t* dst = images.next + static_cast<ptrdiff_t>(rect.y0 + y) * images.stride +
                       static_cast<ptrdiff_t>(rect.x0) * 3;
        int32_t u = rowU;
        int32_t v = rowV;
        for (int32_t x = 0; x < w; ++x) {
            // The linear index alone is clamped: a position past a row's end reads
            // the neighbouring row.
            const int32_t i = add(mul(v >> 16, w), u >> 16);
            const int64_t clamped = std::clamp<int64_t>(i, 0, lastIndex);
            const int64_t sy = clamped / w;
            const int64_t sx = clamped % w;
            const uint8_t* sample = images.previous +
                                    static_cast<ptrdiff_t>(rect.y0 + sy) * images.stride +
                                    static_cast<ptrdiff_t>(rect.x0 + sx) * 3;
            const uint8_t* input = src + static_cast<size_t>(x) * 3;
            uint8_t* out = dst + static_cast<size_t>(x) * 3;
            // A quarter of the input, three quarters of the sample; bytes 1 and 2
            // lose their two low bits.
            out[0] = static_cast<uint8_t>((input[0] + 3 * sample[0]) >> 2);
            out[1] = static_cast<uint8_t>(((input[1] & 252) + 3 * (sample[1] & 252)) >> 2);
            out[2] = static_cast<uint8_t>(((input[2] & 252) + 3 * (sample[2] & 252)) >> 2);
            u = add(u, tf.du);
            v = add(v, tf.dv);
        }
        rowU = sub(rowU, tf.dv);
        rowV = add(rowV, tf.du);
    }
    // The rectangle's rows of the new result go to the output frame.
    for (int32_t y = rect.y0; y < rect.y0 + rect.height; ++y)
        std::memcpy(out.pixel(rect.x0, y),
                    images.next + static_cast<ptrdiff_t>(y) * images.stride +
                        static_cast<ptrdiff_t>(rect.x0) * 3,
                    static_cast<size_t>(w) * 3);
}

}  // namespace

const DizzyKernels& dizzyReferenceKernels() {
    static const DizzyKernels kernels{&blendReference};
    return kernels;
}

}  // namespace zk
