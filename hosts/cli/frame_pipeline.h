#pragma once
// A render's frames in flight: reading (decoding and conversion) on one thread,
// the filters on the calling thread, writing (conversion and encoding) on
// another, on two frames each side of the filters, reused in their order. A
// render is then as fast as its slowest stage, and the output bytes are those
// of one loop.

#include <cstdint>
#include <functional>

#include "hosts/cli/frame_processor.h"
#include "hosts/cli/frame_source.h"
#include "hosts/cli/output_sink.h"

namespace zk::cli {

// Runs every frame of `source` through `processor` (started for the source's
// size) into `sink`, then stops the processor. `written` runs on the writing
// thread after each frame has gone to the sink. `interrupted` is asked before
// each frame. The first failure of any stage is rethrown here once every stage
// has ended; nothing is left running.
void runFramePipeline(FrameSource& source, FrameProcessor& processor, OutputSink& sink,
                      const std::function<bool()>& interrupted,
                      const std::function<void()>& written);

}  // namespace zk::cli
