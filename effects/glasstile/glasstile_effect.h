#pragma once

#include <memory>

#include "core/effect.h"
#include "effects/glasstile/glasstile_kernels.h"
#include "effects/glasstile/glasstile_settings.h"

namespace zk {

// The Glass Tile filter's settings and its 24-bit routines. Its output depends only
// on the input frame and the settings; the maps only save work between frames.
class GlassTileEffect : public Effect {
  public:
    explicit GlassTileEffect(const GlassTileKernels& kernels = glassTileKernels());

    const GlassTileMaps& maps() const { return maps_; }
    size_t heldBytes() const override;

  protected:
    void wholeFrame(ConstFrameView in, FrameView out) override;
    void effectAreaFrame(ConstFrameView in, FrameView out) override;

  private:
    GlassTileParams params() const;
    const GlassTileKernels& kernels_;
    GlassTileMaps maps_;  // touched by the streaming thread only
};

std::unique_ptr<Effect> makeGlassTileEffect();
std::unique_ptr<Effect> makeGlassTileReferenceEffect();

}  // namespace zk
