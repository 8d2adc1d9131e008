#pragma once

#include <atomic>
#include <memory>

#include "effects/bumpmap/bumpmap_kernels.h"
#include "effects/bumpmap/bumpmap_map_buffer.h"
#include "effects/bumpmap/bumpmap_settings.h"
#include "framework/effect.h"

namespace zk {

// The Bump Map filter's settings, its 24-bit routines and its per-stream state: the
// lighting terms, the caller's map and the bump source placed over the frame.
class BumpMapEffect : public Effect {
  public:
    explicit BumpMapEffect(const BumpMapKernels& kernels = bumpMapKernels());

    // Hands over a packed map of width × height pixels (rows of exactly width × 3
    // bytes, first row placed on the frame's first buffer row). The bytes are copied;
    // the caller may free its buffer on return. Returns kMapOk, kMapRefused (bad size,
    // fewer than width × height × 3 `readableBytes`, no memory) or kMapNullBuffer.
    int32_t SetMapBuffer(const uint8_t* pBuffer, int32_t lWidth, int32_t lHeight,
                         size_t readableBytes = kUnknownExtent);

    // Allocates the bump source for the current frame size.
    void startStreaming() override;

  protected:
    void wholeFrame(ConstFrameView in, FrameView out) override;
    void effectAreaFrame(ConstFrameView in, FrameView out) override;
    void afterPut(int field, int32_t previous) override;
    void clampOnConnect() override;

  private:
    // Takes a pending map over and rebuilds the bump source for this frame. False
    // when the frame must pass through unchanged (no bump source, no memory).
    bool prepareFrame(ConstFrameView in);
    void refreshLighting();
    bool reserveWorkRows(int32_t width);
    FrameView bumpView() const;
    void shade(ConstFrameView in, FrameView out, AreaRect rect);

    const BumpMapKernels& kernels_;
    std::atomic<bool> lightingChanged_{true};
    MapHandOver handOver_;

    // Streaming side only.
    BumpLighting lighting_;
    PackedMap current_;
    std::unique_ptr<uint8_t[]> bump_;  // stride × height bytes
    int32_t bumpWidth_ = 0, bumpHeight_ = 0;
    std::unique_ptr<uint8_t[]> workRows_;  // three rows of heights, kept between frames
    int32_t workRowsWidth_ = 0;
};

std::unique_ptr<Effect> makeBumpMapEffect();
std::unique_ptr<Effect> makeBumpMapReferenceEffect();

}  // namespace zk
