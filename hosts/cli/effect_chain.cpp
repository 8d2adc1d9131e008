#include "hosts/cli/effect_chain.h"

#include "hosts/cli/errors.h"

namespace zk::cli {

EffectChain::EffectChain(std::vector<EffectStage> stages, uint32_t seed)
    : stages_(std::move(stages)), seed_(seed) {}

EffectChain::~EffectChain() {
    stop();
}

// Each effect is set up as a graph would set up a new filter: the input connects
// (geometry and media-type clamp), the caller's puts follow against that frame,
// then the generator is seeded and streaming starts.
void EffectChain::start(int32_t width, int32_t height) {
    effects_.clear();
    for (const EffectStage& stage : stages_) {
        std::unique_ptr<Effect> effect = stage.entry->create();
        if (!effect->acceptsInputSize(width, height))
            throw Failure("effect " + std::string(stage.entry->descriptor.cliName) +
                          " does not take a " + std::to_string(width) + "x" +
                          std::to_string(height) + " frame");
        effect->connectInput(width, height);
        for (const SettingPut& put : stage.puts) effect->put(put.field, put.value);
        if (effect->hasGenerator()) effect->seedGenerator(seed_);
        effects_.push_back(std::move(effect));
    }
    if (effects_.size() > 1) {
        const LayoutResult result = makeFrameLayout(width, height, 24);
        if (!result.layout) throw Failure(result.error);
        layout_ = *result.layout;
        for (auto& buffer : between_) buffer.assign(layout_.bytes, 0);
    }
    for (auto& effect : effects_) effect->startStreaming();
    streaming_ = true;
}

void EffectChain::process(ConstFrameView in, FrameView out) {
    if (effects_.empty()) {
        copyFrame(in, out);
        return;
    }
    ConstFrameView source = in;
    for (size_t i = 0; i < effects_.size(); ++i) {
        const bool last = i + 1 == effects_.size();
        FrameView target = last ? out : viewPacked(between_[i % 2].data(), layout_);
        effects_[i]->transform24(source, target);
        source = target;
    }
}

void EffectChain::stop() {
    if (!streaming_) return;
    streaming_ = false;
    for (auto& effect : effects_) effect->stopStreaming();
}

}  // namespace zk::cli
