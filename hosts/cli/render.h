#pragma once
// The render and demo jobs: frames from a source, through a frame processor,
// into a sink.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/cli/effect_stage.h"
#include "hosts/cli/encoder_options.h"
#include "hosts/cli/frame_source.h"
#include "hosts/cli/render_chain.h"
#include "hosts/cli/signals.h"  // gInterrupted: a render stops at its next frame
#include "hosts/cli/stream_copy.h"

namespace zk::cli {

struct RenderJob {
    std::vector<EffectStage> stages;
    std::optional<std::string> input;  // none: the built-in clip
    std::string output;
    std::optional<int64_t> frames;
    std::optional<std::pair<int32_t, int32_t>> size;
    ChainOptions chain;
    bool commit = false;               // store the filters' settings as the user's after the render
    std::optional<std::string> graph;  // a graph file whose chain replaces `stages`
    std::optional<std::string> saveGraph;  // where the chain is saved after the render
    Chroma chroma = Chroma::Unknown;       // of a video output; Unknown: the input's
    std::optional<int64_t> start;          // the cut of the input, in microseconds
    std::optional<int64_t> duration;
    bool autorotate = true;  // pictures turned as the input's display matrix shows them
    StreamChoices streams;   // the input's other streams a video output carries
    EncoderOptions encoder;  // of a video output
    // Called after each frame with the frames done and the total (-1 if unknown).
    std::function<void(int64_t done, int64_t total)> onFrame;
};

// Throws UsageError or Failure; leaves no output behind when it throws.
void runRender(const RenderJob& job);

struct DemoJob {
    std::string folder = "out/demo";
    std::optional<int64_t> frames;
    std::optional<std::pair<int32_t, int32_t>> size;
    ChainOptions chain;
};

// The built-in clip through every effect of the catalog with its default
// settings: FOLDER/<effect>.mp4 and FOLDER/<effect>.png (the last frame).
void runDemo(const DemoJob& job);

}  // namespace zk::cli
