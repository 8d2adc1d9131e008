// The copy and the movie colours of a frame in row slices. A slice copies its rows
// outside the region and colours its part of the region in place of the copy, so
// that every byte is written once. The draws of a slice begin where the serial
// run would be at the slice's first region pixel: the generator jumps ahead by
// that pixel's index, which the slices compute independently.

#include <cstring>

#include "core/row_copy.h"
#include "effects/aging/aging_kernels.h"

namespace zk {
namespace {

void frameStartSliced(ConstFrameView in, FrameView out, AreaRect region, int32_t mode,
                      MovieColorsKernel rows, AgingGenerator& generator, SliceExecutor& slices) {
    const bool colours = mode != 0 && region.width > 0 && region.height > 0;
    const size_t rowBytes = in.rowBytes();
    const size_t before = static_cast<size_t>(region.x0) * 3;
    const size_t after = before + static_cast<size_t>(region.width) * 3;
    const uint64_t width = colours ? static_cast<uint64_t>(region.width) : 0;
    const uint32_t start = generator.state;
    slices.run(in.height, [&](int32_t begin, int32_t end) {
        AgingGenerator local;
        bool seeded = false;
        for (int32_t y = begin; y < end; ++y) {
            const uint8_t* src = in.row(y);
            uint8_t* dst = out.row(y);
            const int32_t ry = y - region.y0;
            if (!colours || ry < 0 || ry >= region.height) {
                copyRowBytes(dst, src, rowBytes);
                continue;
            }
            if (!seeded) {
                local.state = agingJump(static_cast<uint64_t>(ry) * width).apply(start);
                seeded = true;
            }
            copyRowBytes(dst, src, before);
            copyRowBytes(dst + after, src + after, rowBytes - after);
            rows({src + before, in.stride, region.width, 1},
                 {dst + before, out.stride, region.width, 1}, mode, local);
        }
    });
    if (colours)
        generator.state = agingJump(width * static_cast<uint64_t>(region.height)).apply(start);
}

}  // namespace

FrameStartKernel agingFrameStartSliced() {
    return &frameStartSliced;
}

}  // namespace zk
