#pragma once
// The frame side of every effect filter: the effect it carries (settings and
// frame geometry), the dispatch on the input bit count (8-bit frames are copied,
// 24-bit frames go to the 24-bit hook), the sample-length step, and the
// streaming hooks that prepare and release the effect's per-stream state.

#include <memory>

#include "core/effect.h"
#include "filters/transform/effect_transform_core.h"

namespace zk {

class EffectFilterBase : public EffectTransformCore {
  public:
    EffectFilterBase(const char* name, IUnknown* outer, const CLSID& clsid,
                     std::unique_ptr<Effect> effect, HRESULT* phr);

    Effect& effect() { return *effect_; }
    const Effect& effect() const { return *effect_; }

    int32_t FrameWidth() const override { return effect_->frameWidth(); }
    int32_t FrameHeight() const override { return effect_->frameHeight(); }
    void SetFrameGeometry(int32_t width, int32_t height) override;
    void ClearFrameGeometry() override { effect_->disconnectInput(); }
    bool AcceptsInputSize(int32_t width, int32_t height) const override {
        return effect_->acceptsInputSize(width, height);
    }
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;

    // The bit-count dispatch.
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

  protected:
    // Copies the 8-bit frame (S8 × H bytes); the output keeps its data length.
    virtual HRESULT Transform8(IMediaSample* in, IMediaSample* out);
    // The filter's 24-bit routine; this default copies the frame.
    virtual HRESULT Transform24(IMediaSample* in, IMediaSample* out);
    // Sets the output's data length to S24 × H.
    virtual HRESULT SampleLength(IMediaSample* in, IMediaSample* out);

    // Views of the two buffers as frames of the current geometry, after checking
    // that both buffers hold a whole frame (VFW_E_BUFFER_OVERFLOW otherwise, so
    // that nothing is read or written past a buffer).
    HRESULT FrameViews(IMediaSample* in, IMediaSample* out, int bitsPerPixel,
                       ConstFrameView& inView, FrameView& outView);

  private:
    std::unique_ptr<Effect> effect_;
};

}  // namespace zk
