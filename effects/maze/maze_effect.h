#pragma once

#include <memory>

#include "core/effect.h"
#include "effects/maze/maze_kernels.h"
#include "effects/maze/maze_settings.h"

namespace zk {

// The Maze filter's settings and its 24-bit routines. It keeps no state between frames.
class MazeEffect : public Effect {
  public:
    explicit MazeEffect(const MazeKernels& kernels = mazeKernels());

    size_t heldBytes() const override;

  protected:
    void wholeFrame(ConstFrameView in, FrameView out) override;
    void effectAreaFrame(ConstFrameView in, FrameView out) override;

  private:
    MazeParams params() const;
    const MazeKernels& kernels_;
    MazeMap map_;
};

std::unique_ptr<Effect> makeMazeEffect();
std::unique_ptr<Effect> makeMazeReferenceEffect();

}  // namespace zk
