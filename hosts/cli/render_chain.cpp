#include "hosts/cli/render_chain.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "hosts/cli/errors.h"
#include "hosts/cli/registry_report.h"

namespace zk::cli {
namespace {

// ImportSettings reads a missing file as one without keys and puts 0 into every
// setting; the command refuses such a name before anything is read or written.
void requireReadableFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw Failure("cannot read " + path + ": " + std::strerror(errno));
}

}  // namespace

RenderChain::RenderChain(const std::vector<EffectStage>& stages,
                         const std::optional<std::string>& graphFile, ChainOptions options)
    : graph_(host::HostGraph::create(options)) {
    if (graphFile) graph_->addGraphFile(*graphFile);
    for (const EffectStage& request : stages) {
        host::HostFilter& filter =
            request.filter ? graph_->add(request.filter) : graph_->add(request.entry->ids.filter);
        Stage& stage = stages_.emplace_back(Stage{&filter, {}});
        for (const StageStep& step : request.steps) {
            if (const auto* putStep = std::get_if<PropertyStep>(&step)) {
                Step& put = stage.steps.emplace_back();
                put.put = host::parsePropertyValue(filter.descriptor(), putStep->property,
                                                   putStep->value);
            } else if (const auto* import = std::get_if<ImportStep>(&step)) {
                requireReadableFile(import->path);
                stage.steps.emplace_back().import = import->path;
            } else {
                // Checked before the image is read, so that a misplaced --map is a usage error.
                if (!filter.takesMap())
                    throw UsageError("--map: effect " + std::string(filter.name()) +
                                     " takes no map (its interface has no SetMapBuffer)");
                stage.steps.emplace_back().map =
                    &maps_.emplace_back(readMapImage(std::get<MapStep>(step).path));
            }
        }
    }
}

void RenderChain::start(int32_t width, int32_t height) {
    graph_->connect(width, height);
    for (Stage& stage : stages_)
        for (const Step& step : stage.steps) {
            if (step.map) {
                const MapImage& map = *step.map;
                stage.filter->setMap(
                    {map.bytes.data(), map.width, map.height, ptrdiff_t{map.width} * 3, 3});
            } else if (step.import) {
                warnAboutKeptSettings(stage.filter->name(), *step.import,
                                      stage.filter->importSettings(*step.import));
            } else {
                stage.filter->put(step.put.setting->property, step.put.value);
            }
        }
}

void RenderChain::commitSettings() {
    for (host::HostFilter* filter : graph_->filters()) {
        filter->commitSettings();
        // The interface answers S_OK even when nothing was stored.
        throwIfCommitFailed(std::string(filter->name()) + ": storing the settings");
    }
}

}  // namespace zk::cli
