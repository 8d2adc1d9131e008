#pragma once
// The filters of a render on the host layer: made first, with every step the
// command line asks of them checked before any media file is opened (an unknown
// setting, a bad value, a map for a filter without one, an unreadable map or
// INI file); the steps are made once the chain has connected, so that the puts
// clamp against the real frame, and before the first frame.

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/cli/effect_stage.h"
#include "hosts/cli/frame_processor.h"
#include "hosts/cli/map_image.h"
#include "hosts/common/host_graph.h"
#include "hosts/common/property_value.h"

namespace zk::cli {

using ChainOptions = host::HostOptions;

class RenderChain : public FrameProcessor {
  public:
    // The filters of `stages` in order, or of the graph file `graphFile` (whose
    // filters bring their settings). Throws UsageError or Failure.
    RenderChain(const std::vector<EffectStage>& stages, const std::optional<std::string>& graphFile,
                ChainOptions options);

    // Connects the chain for frames of this size and makes the steps. Throws
    // Failure when a filter refuses the size or a step fails.
    void start(int32_t width, int32_t height) override;
    void process(ConstFrameView in, FrameView out) override { graph_->process(in, out); }
    void stop() override { graph_->stop(); }

    // Writes each filter's current settings to the user's registry. Throws Failure.
    void commitSettings();
    // The graph file of the chain, as it would be saved to `path`. Throws Failure.
    std::string graphFileContent(const std::string& path) const {
        return graph_->graphFileContent(path);
    }

  private:
    // One step: a put, a map (when `map` is set) or an INI import (when `import`
    // is set).
    struct Step {
        host::PropertyValue put;
        const MapImage* map = nullptr;
        std::optional<std::string> import;
    };
    struct Stage {
        host::HostFilter* filter;
        std::vector<Step> steps;  // in command-line order, but the area's edges (inPutOrder)
    };
    static std::vector<Step> inPutOrder(std::vector<Step> steps);

    std::list<MapImage> maps_;  // the maps of the SetMapBuffer steps
    std::unique_ptr<host::HostGraph> graph_;
    std::vector<Stage> stages_;
};

}  // namespace zk::cli
