#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "core/effect.h"
#include "effects/bumpmap/bumpmap_kernels.h"
#include "effects/bumpmap/bumpmap_map_buffer.h"
#include "effects/bumpmap/bumpmap_settings.h"

namespace zk {

// The Bump Map filter's settings, its 24-bit routines and its per-stream state: the
// lighting terms, the caller's map and the rows the bump source is read into.
// The input and output frames of a transform are distinct buffers.
class BumpMapEffect : public Effect {
  public:
    explicit BumpMapEffect(const BumpMapKernels& kernels = bumpMapKernels());

    // Hands over a packed map of width × height pixels (rows of exactly width × 3
    // bytes, first row placed on the frame's first buffer row). The bytes are copied;
    // the caller may free its buffer on return. Returns kMapOk, kMapRefused (bad size,
    // fewer than width × height × 3 `readableBytes`, no memory) or kMapNullBuffer.
    int32_t SetMapBuffer(const uint8_t* pBuffer, int32_t lWidth, int32_t lHeight,
                         size_t readableBytes = kUnknownExtent);

    // Prepares the bump source for the current frame size.
    void startStreaming() override;
    // The maps held and the memory the frame walk keeps.
    size_t heldBytes() const override;

  protected:
    void wholeFrame(ConstFrameView in, FrameView out) override;
    void effectAreaFrame(ConstFrameView in, FrameView out) override;
    void afterStore(int field) override;
    void clampOnConnect() override;

  private:
    // Takes a pending map over and returns the map source of this frame; none when
    // the frame must pass through unchanged (no bump source for its size, no memory).
    std::optional<ConstFrameView> prepareFrame(ConstFrameView in);
    void refreshLighting();
    // Shades `rect` and copies the rest of the frame; false when memory was missing
    // and nothing was written.
    bool shade(ConstFrameView in, FrameView out, ConstFrameView map, AreaRect rect);

    const BumpMapKernels& kernels_;
    std::atomic<bool> lightingChanged_{true};
    MapHandOver handOver_;

    // Streaming side only.
    BumpLighting lighting_;
    PackedMap current_;
    // The frame size streaming was prepared for; 0 × 0 before the first stream start
    // and when that size has no frame layout.
    int32_t bumpWidth_ = 0, bumpHeight_ = 0;
    BumpWork work_;
};

std::unique_ptr<Effect> makeBumpMapEffect();
std::unique_ptr<Effect> makeBumpMapReferenceEffect();

}  // namespace zk
