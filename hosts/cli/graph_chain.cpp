#include "hosts/cli/graph_chain.h"

#include <chrono>

#include "hosts/cli/errors.h"
#include "hosts/cli/registry_report.h"

namespace zk::cli {
namespace {

// How often a wait for an output frame looks for an abort reported by the graph.
constexpr auto kAbortPoll = std::chrono::milliseconds(5);

}  // namespace

GraphChain::GraphChain(const std::vector<EffectStage>& stages, ChainOptions options)
    : options_(options) {
    for (const EffectStage& request : stages) {
        Stage& stage = stages_.emplace_back();
        stage.name = std::string(request.entry->descriptor.cliName);
        HRESULT hr = S_OK;
        if (request.filter) {
            stage.object = request.filter;
            hr = runner_.addFilter(stage.object.get());
        } else {
            hr = runner_.addEffect(*request.entry, &stage.object);
        }
        if (FAILED(hr))
            throw Failure("cannot create the " + stage.name + " filter: " + hresultHex(hr));
        // Filters of the pack are EffectFilters (the runner and the graph files make them
        // from the catalog). Their row-slice pool and the generator's starting state are
        // the host's business, not settings, so no automation interface carries them:
        // the command reaches them on the object.
        stage.filter = static_cast<EffectFilter*>(stage.object.get());
        // A render stores nothing in the user's registry unless asked (--commit).
        stage.filter->persistence().setCommitOnDestroy(false);
        stage.filter->setThreadCount(options.threads);
        stage.dispatch = dispatchOf(stage.object.get(), stage.name);
        stage.common = commonDispatchOf(stage.object.get(), stage.name);
        for (const StageStep& step : request.steps) {
            if (const auto* put = std::get_if<PropertyStep>(&step)) {
                stage.calls.push_back(propertyPut(*stage.dispatch, stage.name, *put));
                continue;
            }
            if (const auto* import = std::get_if<ImportStep>(&step)) {
                requireReadableFile(import->path);
                VARIANT file;
                VariantInit(&file);
                file.vt = VT_BSTR;
                file.bstrVal = strings_.emplace_back(import->path).get();
                AutomationCall call =
                    methodCall(*stage.common, stage.name, "ImportSettings", {file});
                call.what = "importing " + import->path;
                stage.calls.push_back(std::move(call));
                continue;
            }
            const std::string& path = std::get<MapStep>(step).path;
            // Looked up before the image is read, so that a misplaced --map is a usage error.
            AutomationCall setMap = mapBufferCall(*stage.dispatch, stage.name, nullptr, 0, 0);
            const MapImage& map = maps_.emplace_back(readMapImage(path));
            setMap =
                mapBufferCall(*stage.dispatch, stage.name, map.bytes.data(), map.width, map.height);
            setMap.what = "the map " + path;
            stage.calls.push_back(std::move(setMap));
            stage.calls.push_back(propertyPut(*stage.dispatch, stage.name, {"UseBuffer", "1"}));
        }
        stage.filter->setInputConnectedHook([this, &stage] { onInputConnected(stage); });
    }
    runner_.setOutput([this](ConstFrameView frame, int64_t) {
        std::lock_guard lock(mutex_);
        if (target_) copyFrame(frame, *target_);
        target_ = nullptr;
        ++received_;
        delivered_.notify_all();
    });
}

GraphChain::~GraphChain() {
    runner_.stop();
    // The hooks refer to this chain; the filters may outlive it in the graph.
    for (Stage& stage : stages_) stage.filter->setInputConnectedHook(nullptr);
}

// Runs on the connecting thread inside the graph's connection: records the
// first failure instead of throwing through the graph.
void GraphChain::onInputConnected(Stage& stage) {
    for (AutomationCall& call : stage.calls) {
        const HRESULT hr = invoke(call);
        if (hr != S_OK && !stepFailure_)
            stepFailure_ = stage.name + ": " + call.what + " failed (" +
                           (hr == S_FALSE ? "refused" : hresultHex(hr)) + ")";
    }
    Effect& effect = stage.filter->effect();
    if (effect.hasGenerator()) effect.seedGenerator(options_.seed);
}

void GraphChain::start(int32_t width, int32_t height) {
    for (const Stage& stage : stages_)
        if (!stage.filter->AcceptsInputSize(width, height))
            throw Failure("effect " + stage.name + " does not take a " + std::to_string(width) +
                          "x" + std::to_string(height) + " frame");
    HRESULT hr = runner_.setFrameSize(width, height);
    if (FAILED(hr))
        throw Failure("the filter graph cannot take a " + std::to_string(width) + "x" +
                      std::to_string(height) + " frame: " + hresultHex(hr));
    hr = runner_.start();
    if (stepFailure_) throw Failure(*stepFailure_);
    if (FAILED(hr)) throw Failure("the filter graph did not start: " + hresultHex(hr));
    running_ = true;
}

void GraphChain::commitSettings() {
    for (Stage& stage : stages_) {
        AutomationCall commit = methodCall(*stage.common, stage.name, "CommitSettings", {});
        const HRESULT hr = invoke(commit);
        if (FAILED(hr))
            throw Failure(stage.name + ": committing the settings failed (" + hresultHex(hr) + ")");
        // The interface answers S_OK even when nothing was stored.
        throwIfCommitFailed(stage.name + ": storing the settings");
    }
}

void GraphChain::throwAbort(HRESULT code) const {
    throw Failure("the filter graph aborted the render: a filter failed with " + hresultHex(code));
}

void GraphChain::process(ConstFrameView in, FrameView out) {
    {
        std::lock_guard lock(mutex_);
        target_ = &out;
    }
    const HRESULT hr = runner_.push(in);
    std::unique_lock lock(mutex_);
    if (FAILED(hr)) {
        target_ = nullptr;
        throwAbort(runner_.abortCode().value_or(hr));
    }
    ++pushed_;
    while (received_ < pushed_) {
        if (const auto code = runner_.abortCode()) {
            target_ = nullptr;
            throwAbort(*code);
        }
        delivered_.wait_for(lock, kAbortPoll);
    }
}

void GraphChain::stop() {
    if (!running_) return;
    running_ = false;
    const HRESULT hr = runner_.finish();
    if (FAILED(hr)) throwAbort(hr);
}

}  // namespace zk::cli
