#pragma once
// The Maze routines as a table of kernels: filled with the reference first, then
// overridden by faster versions that give the same bytes.

#include <cstdint>
#include <vector>

#include "core/effect_area.h"
#include "core/frame.h"
#include "core/kernel_variants.h"
#include "core/slice_executor.h"

namespace zk {

struct MazeParams {
    int32_t divisions = 8;    // wedges per half turn; any value, 0 included
    bool centerBreak = true;  // false: the distorted break
};

// Sample offsets and weights of one geometry, kept between frames by the effect and
// rebuilt only when the frame, the rectangle or a setting that enters them changes.
struct MazeMap {
    struct Key {
        int32_t width = -1, height = -1;
        ptrdiff_t stride = 0;
        int32_t x0 = 0, y0 = 0, w = 0, h = 0;
        bool area = false;
        int32_t form = 0;  // which of the forms below the map holds (set by the kernel)
        MazeParams params;
        bool operator==(const Key& o) const {
            return width == o.width && height == o.height && stride == o.stride && x0 == o.x0 &&
                   y0 == o.y0 && w == o.w && h == o.h && area == o.area && form == o.form &&
                   params.divisions == o.params.divisions &&
                   params.centerBreak == o.params.centerBreak;
        }
    };
    Key key;
    bool valid = false;
    std::vector<int32_t> sampleOffset;  // byte offset of the sample from buffer row 0
    std::vector<double> weight;         // the weight r of each pixel
    // Or instead: each weight in fixed point (maze_blend.h), for rows 0 .. h / 2 (row
    // j > h / 2 has the weights of row h − j), with the offsets of the columns and
    // rows that give the exact weight where the fixed one is unsure.
    std::vector<uint32_t> fixedWeight;
    std::vector<double> columnDx, rowDy;
    // Or instead of the per-pixel offsets: each row's samples as runs (maze_runs.h)
    // with the row's last sample offsets, and weights in the form the run blend
    // multiplies with, for rows 0 .. h / 2 like the fixed weights.
    struct Run {
        int32_t begin, end;  // columns of the rectangle, local
        int32_t sample;      // byte offset from buffer row 0 of the sample of `begin`
        int32_t step;        // bytes the sample moves per pixel (3 inside a wedge)
    };
    std::vector<std::vector<Run>> rowRuns;
    std::vector<int32_t> tailOffsets;  // the last min(w, 16) sample offsets of each row
    std::vector<uint32_t> pairWeights;
    // The rectangle size and form the weights were computed for: they depend on
    // nothing else, so a change of Divisions, of the break or of where the
    // rectangle lies keeps them.
    struct WeightsKey {
        int32_t w = -1, h = -1, form = -1;
        bool operator==(const WeightsKey&) const = default;
    };
    WeightsKey weightsKey;
};

// What a kernel may use besides the frames: where slices run and the map.
struct MazeContext {
    SliceExecutor& slices;
    MazeMap& map;
};

// The wedge transform of the rectangle x0 <= x < x1, y0 <= y < y1 of the frame,
// sampling anywhere in the frame. Writes only the pixels of the rectangle.
using MazeRectKernel = void (*)(ConstFrameView in, FrameView out, int32_t x0, int32_t x1,
                                int32_t y0, int32_t y1, MazeParams params, MazeContext& context);
// Copies the frame, then the wedge transform of the area in area-local
// coordinates, sampling only inside the area. `area` lies inside the frame.
using MazeAreaKernel = void (*)(ConstFrameView in, FrameView out, AreaRect area, MazeParams params,
                                MazeContext& context);

struct MazeKernels {
    MazeRectKernel wholeFrame;
    MazeAreaKernel effectArea;
};

const MazeKernels& mazeReferenceKernels();
// Every variant, reference first (kernel_variants.h): kernels that keep the
// geometry in the map and run rows in slices, blending in plain C++ or with the
// wider instruction sets.
const KernelVariants<MazeKernels>& mazeKernelVariants();
// The variant this machine and the CPU mask allow.
const MazeKernels& mazeKernels();

}  // namespace zk
