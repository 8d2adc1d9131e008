#pragma once
// What the render loop does with each frame: the loop knows only this
// interface; a render's chain of filters is one (RenderChain).

#include <cstdint>

#include "core/frame.h"

namespace zk::cli {

class FrameProcessor {
  public:
    virtual ~FrameProcessor() = default;
    // Prepares for frames of this size, before the first one. Throws Failure when
    // the size is refused.
    virtual void start(int32_t width, int32_t height) = 0;
    // One frame: `in` is only read; `out` (same size) receives the whole result.
    virtual void process(ConstFrameView in, FrameView out) = 0;
    // After the last frame.
    virtual void stop() = 0;
};

}  // namespace zk::cli
