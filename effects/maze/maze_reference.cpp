// The Maze effect as plainly as it can be written: the definition of correct output.

#include "core/frame.h"
#include "effects/maze/maze_kernels.h"
#include "effects/maze/maze_wedge.h"

namespace zk {
namespace {

using maze::WedgeGeometry;
using maze::WedgeRect;

// Rectangle coordinates are local, and the origin shifts them into the frame: with originX = 10, x
// = 3 and sx = 5, frame columns 15 and 13 blend into column 13. Samples must come from unblended
// input, so `out` must not overlap `in`.
void wedgeTransform(ConstFrameView in, FrameView out, const WedgeRect& rect, MazeParams params) {
    const WedgeGeometry geometry(rect, params);
    for (int32_t y = rect.yBegin; y < rect.yEnd; ++y) {
        const double dy = geometry.rowOffset(y);
        for (int32_t x = rect.xBegin; x < rect.xEnd; ++x) {
            const maze::WedgeSample s = geometry.sample(x, y, dy);
            maze::blendPixel(in.pixel(rect.originX + s.sx, rect.originY + s.sy),
                             in.pixel(rect.originX + x, rect.originY + y), s.r,
                             out.pixel(rect.originX + x, rect.originY + y));
        }
    }
}

void mazeWholeFrameReference(ConstFrameView in, FrameView out, int32_t x0, int32_t x1, int32_t y0,
                             int32_t y1, MazeParams params, MazeContext&) {
    if (y0 >= y1 || x0 >= x1) return;
    wedgeTransform(in, out, maze::wholeFrameRect(x0, x1, y0, y1, in.width, in.height), params);
}

void mazeEffectAreaReference(ConstFrameView in, FrameView out, AreaRect area, MazeParams params,
                             MazeContext&) {
    // The copy supplies the pixels outside the area, or the whole output when the area is empty.
    // It has to precede the transform, whose pixels it would otherwise overwrite.
    copyFrame(in, out);
    if (area.height < 1 || area.width <= 0) return;
    wedgeTransform(in, out, maze::areaRect(area), params);
}

}  // namespace

const MazeKernels& mazeReferenceKernels() {
    // Static, so the returned reference stays valid for callers that keep it.
    static const MazeKernels kernels{&mazeWholeFrameReference, &mazeEffectAreaReference};
    return kernels;
}

}  // namespace zk
