#pragma once
// The sample offsets of one row of the rectangle as runs (MazeMap::Run), found a
// wedge at a time instead of a pixel at a time: along a row each wedge is one
// stretch of columns, proved whole by the edge test at its two ends, and inside
// it the sample column is the pixel's column shifted by one whole number and
// clamped. Only the few columns next to a wedge edge that the test cannot
// prove, or a row the test cannot work on, are placed one by one.

#include <cstdint>
#include <vector>

#include "effects/maze/maze_kernels.h"
#include "effects/maze/maze_wedge_finder.h"

namespace zk::maze {

// Cuts a sequence of offsets into runs as it grows: the first pixel of a run and
// the next fix its step, and the run takes pixels while the step holds. Pushing
// offsets one by one or as stretches of one step gives the same runs.
class RunCutter {
  public:
    explicit RunCutter(std::vector<MazeMap::Run>& runs) : runs_(runs) { runs_.clear(); }
    void push(int32_t offset);
    // count offsets from `offset` on, `step` apart.
    void pushStretch(int32_t offset, int32_t step, int32_t count);
    // Closes the last run; the cutter takes no more offsets.
    void finish();

  private:
    std::vector<MazeMap::Run>& runs_;
    MazeMap::Run run_{0, 0, 0, 0};
    int32_t last_ = 0;  // the last offset pushed
    int32_t pixels_ = 0;
};

// Where the offsets of a rectangle's samples count from: the sample at local
// (sx, sy) lies rowStride × sy + 3 × sx + first bytes from buffer row 0.
struct SamplePlace {
    int64_t first;      // offset of local (0, 0)
    int64_t rowStride;  // the buffer's stride
};

// The runs of row y (local, offset dy) of the rectangle the finder's geometry
// describes: the same offsets as WedgeFinder::position gives column by column.
// `guess` is a wedge to try first and becomes the wedge of the row's first pixel.
void rowRuns(const WedgeFinder& finder, const WedgeRect& rect, SamplePlace place, int32_t y,
             double dy, int32_t& guess, std::vector<MazeMap::Run>& runs);

// The offset of column x (local to the row's runs) from runs that cover it.
int32_t offsetAt(const std::vector<MazeMap::Run>& runs, int32_t x);

}  // namespace zk::maze
