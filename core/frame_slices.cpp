#include "core/frame_slices.h"

namespace zk {

void copyFrameSliced(ConstFrameView in, FrameView out, SliceExecutor& slices) {
    if (slices.threadCount() == 1) return copyFrame(in, out);
    slices.run(in.height, [&](int32_t begin, int32_t end) {
        ConstFrameView inRows = in;
        FrameView outRows = out;
        inRows.base = in.row(begin);
        outRows.base = out.row(begin);
        inRows.height = outRows.height = end - begin;
        copyFrame(inRows, outRows);
    });
}

}  // namespace zk
