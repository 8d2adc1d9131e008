#include "effects/maze/maze_effect.h"

namespace zk {

MazeEffect::MazeEffect(const MazeKernels& kernels) : Effect(mazeDescriptor()), kernels_(kernels) {}

MazeParams MazeEffect::params() const {
    return {get(kMazeDivisions), get(kMazeCenterBreak) != 0};
}

void MazeEffect::wholeFrame(ConstFrameView in, FrameView out) {
    // The routine writes pixels only; the rows' fill bytes complete the output frame.
    copyFillBytes(in, out);
    kernels_.wholeFrame(in, out, 0, in.width, 0, in.height, params());
}

void MazeEffect::effectAreaFrame(ConstFrameView in, FrameView out) {
    const auto area = areaInFrame(effectArea(), in.width, in.height);
    if (!area) {
        copyFrame(in, out);
        return;
    }
    kernels_.effectArea(in, out, *area, params());
}

std::unique_ptr<Effect> makeMazeEffect() { return std::make_unique<MazeEffect>(); }

}  // namespace zk
