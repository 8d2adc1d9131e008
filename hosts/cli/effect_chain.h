#pragma once
// Frames through one effect or several in a row, each configured by interface
// puts given on the command line.

#include <memory>
#include <vector>

#include "effects/catalog.h"
#include "hosts/cli/frame_processor.h"

namespace zk::cli {

struct SettingPut {
    int field = 0;
    int32_t value = 0;
};

struct EffectStage {
    const EffectEntry* entry = nullptr;
    std::vector<SettingPut> puts;  // applied in this order once the input is connected
};

class EffectChain : public FrameProcessor {
  public:
    EffectChain(std::vector<EffectStage> stages, uint32_t seed);
    ~EffectChain() override;

    void start(int32_t width, int32_t height) override;
    void process(ConstFrameView in, FrameView out) override;
    void stop() override;

  private:
    std::vector<EffectStage> stages_;
    uint32_t seed_;
    std::vector<std::unique_ptr<Effect>> effects_;
    // Packed bottom-up frames between two effects, used in turn.
    FrameLayout layout_;
    std::vector<uint8_t> between_[2];
    bool streaming_ = false;
};

}  // namespace zk::cli
