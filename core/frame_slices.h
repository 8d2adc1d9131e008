#pragma once
// The copy-through of a frame with its rows split over an executor's slices.

#include "core/frame.h"
#include "core/slice_executor.h"

namespace zk {

void copyFrameSliced(ConstFrameView in, FrameView out, SliceExecutor& slices);

}  // namespace zk
