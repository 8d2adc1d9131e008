/*
 * Hands each frame to a kernel table fixed at construction, together with the current settings and
 * a context that lends the slices and this object's map. Because the map outlives the call, a
 * kernel that stores geometry in it can reuse it for the next frame. Both frame paths share that
 * one map.
 */
#include "effects/maze/maze_effect.h"

namespace zk {

MazeEffect::MazeEffect(const MazeKernels& kernels) : Effect(mazeDescriptor()), kernels_(kernels) {}

MazeParams MazeEffect::params() const {
    return {get(kMazeDivisions), get(kMazeCenterBreak) != 0};
}

void MazeEffect::wholeFrame(ConstFrameView in, FrameView out) {
    // The routine writes pixels only; the rows' fill bytes complete the output frame.
    copyFillBytes(in, out);
    MazeContext context{slices(), map_};
    kernels_.wholeFrame(in, out, 0, in.width, 0, in.height, params(), context);
}

void MazeEffect::effectAreaFrame(ConstFrameView in, FrameView out) {
    const auto area = areaInFrame(effectArea(), in.width, in.height);
    // With no area in the frame the output is a plain copy; otherwise the kernel makes that copy
    // itself.
    if (!area) {
        copyFrame(in, out);
        return;
    }
    MazeContext context{slices(), map_};
    kernels_.effectArea(in, out, *area, params(), context);
}

size_t MazeEffect::heldBytes() const {
    // The operand of sizeof is not evaluated, so an empty rowRuns is not indexed.
    size_t runBytes = map_.rowRuns.capacity() * sizeof(map_.rowRuns[0]);
    for (const auto& runs : map_.rowRuns) runBytes += runs.capacity() * sizeof(MazeMap::Run);
    return map_.sampleOffset.capacity() * sizeof(int32_t) +
           map_.weight.capacity() * sizeof(double) +
           map_.fixedWeight.capacity() * sizeof(uint32_t) +
           (map_.columnDx.capacity() + map_.rowDy.capacity()) * sizeof(double) +
           map_.tailOffsets.capacity() * sizeof(int32_t) +
           map_.pairWeights.capacity() * sizeof(uint32_t) + runBytes;
}

std::unique_ptr<Effect> makeMazeEffect() {
    return std::make_unique<MazeEffect>();
}

std::unique_ptr<Effect> makeMazeReferenceEffect() {
    return std::make_unique<MazeEffect>(mazeReferenceKernels());
}

}  // namespace zk
