#pragma once
// The Maze routines as a table of kernels: filled with the reference first, then
// overridden by faster versions that give the same bytes.

#include <cstdint>

#include "framework/effect_area.h"
#include "framework/frame.h"

namespace zk {

struct MazeParams {
    int32_t divisions = 8;   // wedges per half turn; any value, 0 included
    bool centerBreak = true; // false: the distorted break
};

// The wedge transform of the rectangle x0 <= x < x1, y0 <= y < y1 of the frame,
// sampling anywhere in the frame. Writes only the pixels of the rectangle.
using MazeRectKernel = void (*)(ConstFrameView in, FrameView out, int32_t x0, int32_t x1,
                                int32_t y0, int32_t y1, MazeParams params);
// Copies the frame, then the wedge transform of the area in area-local
// coordinates, sampling only inside the area. `area` lies inside the frame.
using MazeAreaKernel = void (*)(ConstFrameView in, FrameView out, AreaRect area,
                                MazeParams params);

struct MazeKernels {
    MazeRectKernel wholeFrame;
    MazeAreaKernel effectArea;
};

const MazeKernels& mazeReferenceKernels();
// The fastest kernels this machine supports.
const MazeKernels& mazeKernels();

}  // namespace zk
