#pragma once
// What the render loop does with each frame. The loop knows only this interface,
// so that frames can later go through a filter graph instead of straight into
// the effects.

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
