#pragma once

#include <atomic>
#include <memory>

#include "core/effect.h"
#include "effects/rain/rain_kernels.h"
#include "effects/rain/rain_settings.h"
#include "effects/rain/rain_simulation.h"

namespace zk {

// Smallest frame width and height the Rain filter accepts: the drops need a grid of
// at least 5 × 5 cells.
inline constexpr int32_t kRainMinimumFrameSize = 8;

// The Rain filter's settings, its wave simulation and its 24-bit routines.
class RainEffect : public Effect {
  public:
    explicit RainEffect(const RainKernels& kernels = rainKernels());

    bool acceptsInputSize(int32_t width, int32_t height) const override;
    void startStreaming() override;
    void stopStreaming() override;
    bool hasGenerator() const override { return true; }
    void seedGenerator(uint32_t seed) override { generator_.seed(seed); }
    // Grids, map and table of the running stream.
    size_t heldBytes() const override;

  protected:
    void wholeFrame(ConstFrameView in, FrameView out) override;
    void effectAreaFrame(ConstFrameView in, FrameView out) override;
    void afterPut(int field, int32_t previous) override;
    // Allocates the per-stream state for a frame size; false when it cannot.
    virtual bool allocateState(int32_t width, int32_t height) {
        return state_.prepare(width, height);
    }

  private:
    struct FrameSettings {
        bool randomRain;
        int32_t waveSpeed;
        int32_t density;
        EffectArea area;
    };
    FrameSettings frameSettings() const;
    // True when the state fits a frame of this size, rebuilding it when the size
    // differs from the one it was built for.
    bool stateFits(ConstFrameView in);
    void buildState(int32_t width, int32_t height);
    // Drops, wave steps and displacement map of one processed frame.
    void simulate(const FrameSettings& s);

    const RainKernels& kernels_;
    RainGenerator generator_{kDefaultGeneratorSeed};
    WeatherCycle weather_;
    RainState state_;
    bool stateReady_ = false;
    int32_t stateWidth_ = -1;  // frame size the state was built for; -1: none
    int32_t stateHeight_ = -1;
    // Set by a put that switches RandomRain on; the frame routine resets the
    // weather cycle at the start of its next frame, so the reset never meets a frame.
    std::atomic<bool> weatherResetPending_{false};
};

std::unique_ptr<Effect> makeRainEffect();
std::unique_ptr<Effect> makeRainReferenceEffect();

}  // namespace zk
