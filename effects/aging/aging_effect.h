#pragma once

#include <memory>

#include "core/effect.h"
#include "effects/aging/aging_kernels.h"
#include "effects/aging/aging_settings.h"

namespace zk {

// The Aging filter's settings, its per-stream state and its 24-bit routines. The
// generator and the scratches carry over from frame to frame and from stream to
// stream; the burst counters and the density unit restart with every stream.
class AgingEffect : public Effect {
  public:
    explicit AgingEffect(const AgingKernels& kernels = agingKernels());

    bool acceptsInputSize(int32_t width, int32_t height) const override;
    void startStreaming() override;
    bool hasGenerator() const override { return true; }
    void seedGenerator(uint32_t seed) override { state_.generator.state = seed; }
    size_t heldBytes() const override;

    // The effect's state between frames, for inspection.
    const AgingState& state() const { return state_; }
    uint32_t generatorState() const { return state_.generator.state; }

  protected:
    void wholeFrame(ConstFrameView in, FrameView out) override;
    void effectAreaFrame(ConstFrameView in, FrameView out) override;
    void clampOnConnect() override;

  private:
    // The passes that are on with the settings they read, scratches of `runLength` rows.
    AgingPasses passes(int64_t runLength) const;
    NoiseParams dustParams() const;
    NoiseParams pitsParams() const;
    bool isOn(AgingField field) const { return get(field) != 0; }

    const AgingKernels& kernels_;
    AgingState state_;
};

std::unique_ptr<Effect> makeAgingEffect();
std::unique_ptr<Effect> makeAgingReferenceEffect();

}  // namespace zk
