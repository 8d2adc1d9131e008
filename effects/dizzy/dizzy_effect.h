#pragma once

#include <memory>

#include "core/effect.h"
#include "effects/dizzy/dizzy_kernels.h"
#include "effects/dizzy/dizzy_settings.h"

namespace zk {

// The Dizzy filter's settings, its feedback images and its 24-bit routines.
class DizzyEffect : public Effect {
  public:
    explicit DizzyEffect(const DizzyKernels& kernels = dizzyKernels());

    void startStreaming() override;
    void stopStreaming() override;
    // The two result images of the running stream.
    size_t heldBytes() const override;

    // The phase that drives sway and jitter: 0 at stream start, advanced once per
    // processed frame.
    double phase() const { return t_; }

  protected:
    void wholeFrame(ConstFrameView in, FrameView out) override;
    void effectAreaFrame(ConstFrameView in, FrameView out) override;
    // Allocates `bytes` zeroed bytes for the result images; null when it cannot.
    virtual std::unique_ptr<uint8_t[]> allocateImages(size_t bytes);

  private:
    struct FrameSettings {
        double rotationStep;
        double zoom;
        EffectArea area;
    };
    FrameSettings frameSettings() const;
    // True when result images fit a frame of this size, rebuilding them when the
    // size differs from the one they were built for.
    bool imagesFit(ConstFrameView in);
    void buildImages(int32_t width, int32_t height);
    DizzyImages images() const;
    // The transform of a w × h work rectangle for this frame; advances the phase.
    DizzyTransform frameTransform(const FrameSettings& s, int32_t w, int32_t h);
    void exchangeImages() { std::swap(previous_, next_); }

    const DizzyKernels& kernels_;
    std::unique_ptr<uint8_t[]> block_;
    uint8_t* previous_ = nullptr;
    uint8_t* next_ = nullptr;
    int32_t width_ = -1;  // frame size the images were built for; -1: none
    int32_t height_ = -1;
    // The images' rows lie downwards in memory (row 0 highest), as the first frame
    // after they were built lay: then a top-down frame and the images are walked
    // the same way. Chosen while both images are still black, where it changes no
    // byte of what they hold.
    bool downwards_ = false;
    bool blackImages_ = false;
    double t_ = 0.0;
};

std::unique_ptr<Effect> makeDizzyEffect();
std::unique_ptr<Effect> makeDizzyReferenceEffect();

}  // namespace zk
