#pragma once

#include <memory>

#include "core/effect.h"
#include "effects/lens/lens_kernels.h"
#include "effects/lens/lens_settings.h"

namespace zk {

// The Lens filter's settings and its 24-bit routines. Its output depends only on
// the input frame and the settings; the source map only saves work between frames.
class LensEffect : public Effect {
  public:
    explicit LensEffect(const LensKernels& kernels = lensKernels());

    const LensSourceMap& sourceMap() const { return map_; }
    size_t heldBytes() const override;

  protected:
    void wholeFrame(ConstFrameView in, FrameView out) override;
    void effectAreaFrame(ConstFrameView in, FrameView out) override;

  private:
    LensParams params() const;
    const LensKernels& kernels_;
    LensSourceMap map_;  // touched by the streaming thread only
};

std::unique_ptr<Effect> makeLensEffect();
std::unique_ptr<Effect> makeLensReferenceEffect();

}  // namespace zk
