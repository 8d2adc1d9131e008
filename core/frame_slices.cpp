/*
 * Copies a frame by giving each row range from the executor its own narrowed pair of views and
 * passing them to copyFrame.
 */
#include "core/frame_slices.h"

namespace zk {

void copyFrameSliced(ConstFrameView in, FrameView out, SliceExecutor& slices) {
    const size_t bytes = in.height > 0 ? in.rowBytes() * static_cast<size_t>(in.height) : 0;
    if (slices.threadCount() == 1 || bytes < kSlicedCopyMinBytes) return copyFrame(in, out);
    slices.run(in.height, [&](int32_t begin, int32_t end) {
        ConstFrameView inRows = in;
        FrameView outRows = out;
        // Moving the base through row() also works for negative strides.
        inRows.base = in.row(begin);
        outRows.base = out.row(begin);
        inRows.height = outRows.height = end - begin;
        copyFrame(inRows, outRows);
    });
}

}  // namespace zk
