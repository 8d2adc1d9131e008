#pragma once
// The copy-through of a frame with its rows split over an executor's slices.

#include <cstddef>

#include "core/frame.h"
#include "core/slice_executor.h"

namespace zk {

// Frames smaller than this are copied on the calling thread: waking the pool's
// threads for them costs about as much as the copy itself.
inline constexpr size_t kSlicedCopyMinBytes = size_t{1} << 20;

// copyFrame with the rows split over `slices` as an effect's rows are (one
// slice per row range of the same run), so that each thread copies the rows
// it works on; frames under kSlicedCopyMinBytes stay on the calling thread.
void copyFrameSliced(ConstFrameView in, FrameView out, SliceExecutor& slices);

}  // namespace zk
