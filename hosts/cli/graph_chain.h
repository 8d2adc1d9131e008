#pragma once
// Frames through a real filter graph: the source filter, one effect filter per
// stage in order, the sink filter. Each filter is configured through its
// automation interface once its input has connected, so that the puts clamp
// against the real frame, and before streaming starts.

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "filters/transform/effect_filter.h"
#include "filters/transform/graph_runner.h"
#include "hosts/cli/automation_calls.h"
#include "hosts/cli/effect_stage.h"
#include "hosts/cli/frame_processor.h"
#include "hosts/cli/map_image.h"

namespace zk::cli {

struct ChainOptions {
    uint32_t seed = kDefaultGeneratorSeed;
    int threads = 1;  // row-slice threads of each filter; 0: all hardware threads
};

class GraphChain : public FrameProcessor {
  public:
    // Creates the filters and prepares every step of every stage. Throws
    // UsageError for an unknown setting, a bad value or a map given to a filter
    // without one; Failure for a map image that cannot be read.
    GraphChain(const std::vector<EffectStage>& stages, ChainOptions options);
    ~GraphChain() override;

    // Connects and runs the graph for frames of this size (the steps are made
    // while it connects). Throws Failure when a filter refuses the size or a step fails.
    void start(int32_t width, int32_t height) override;
    // Pushes the frame and waits for its output. Throws Failure with the code of
    // a failure that aborted the render.
    void process(ConstFrameView in, FrameView out) override;
    // Ends the stream. Throws Failure like process().
    void stop() override;

    // Writes each filter's current settings to the user's registry
    // (CommitSettings). Throws Failure.
    void commitSettings();
    // The filters in order.
    const std::vector<ComPtr<IBaseFilter>>& filters() const { return runner_.filters(); }

  private:
    struct Stage {
        std::string name;  // the effect's command-line name
        ComPtr<IBaseFilter> object;
        EffectFilter* filter = nullptr;
        ComPtr<IDispatch> dispatch;
        ComPtr<IDispatch> common;
        std::vector<AutomationCall> calls;  // in command-line order
    };
    void onInputConnected(Stage& stage);
    [[noreturn]] void throwAbort(HRESULT code) const;

    ChainOptions options_;
    std::list<MapImage> maps_;      // borrowed by the SetMapBuffer calls
    std::list<com::Bstr> strings_;  // borrowed by the ImportSettings calls
    std::list<Stage> stages_;       // stable addresses for the connection hooks
    GraphRunner runner_;
    std::optional<std::string> stepFailure_;  // the first step that failed
    bool running_ = false;

    // The hand-over of each output frame from the graph's streaming thread.
    std::mutex mutex_;
    std::condition_variable delivered_;
    FrameView* target_ = nullptr;
    int64_t pushed_ = 0;
    int64_t received_ = 0;
};

}  // namespace zk::cli
