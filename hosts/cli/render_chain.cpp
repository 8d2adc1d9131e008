#include "hosts/cli/render_chain.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "hosts/cli/errors.h"
#include "hosts/cli/registry_report.h"
#include "hosts/cli/setting_puts.h"

namespace zk::cli {
namespace {

// ImportSettings reads a missing file as one without keys and puts 0 into every
// setting; the command refuses such a name before anything is read or written.
void requireReadableFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw Failure("cannot read " + path + ": " + std::strerror(errno));
}

}  // namespace

// Each edge put clamps against the edges stored at that moment. Putting the far
// edges first, each with the last value given for it, reaches the area asked
// for from any stored area whatever order the command line gave them in.
std::vector<RenderChain::Step> RenderChain::inPutOrder(std::vector<Step> steps) {
    const auto edgeOf = [](const Step& step) {
        return !step.map && !step.import && step.put.setting && host::isAreaEdge(*step.put.setting)
                   ? step.put.setting->put
                   : PutRule::Any;
    };
    size_t lastEdge = steps.size();
    for (size_t i = 0; i < steps.size(); ++i)
        if (edgeOf(steps[i]) != PutRule::Any) lastEdge = i;
    if (lastEdge == steps.size()) return steps;
    std::vector<Step> ordered;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (i == lastEdge)
            for (const PutRule edge :
                 {PutRule::EdgeRight, PutRule::EdgeBottom, PutRule::EdgeLeft, PutRule::EdgeTop})
                for (size_t j = lastEdge + 1; j-- > 0;)
                    if (edgeOf(steps[j]) == edge) {
                        ordered.push_back(steps[j]);
                        break;
                    }
        if (edgeOf(steps[i]) == PutRule::Any) ordered.push_back(std::move(steps[i]));
    }
    return ordered;
}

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
                put.put =
                    host::resolveSetting(filter.descriptor(), putStep->property, putStep->value);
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
        stage.steps = inPutOrder(std::move(stage.steps));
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
                putSetting(*stage.filter, step.put);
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
