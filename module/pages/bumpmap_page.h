#pragma once
// The Bump Map page: the table's controls, plus the offset sliders, whose
// ranges follow the frame size and whose value texts show what the filter
// stored (its clamp may differ from the slider's range after a format change).

#include "module/pages/effect_property_page.h"

namespace zk::pages {

class BumpMapPropertyPage final : public EffectPropertyPage {
  public:
    explicit BumpMapPropertyPage(IUnknown* outer);

  protected:
    void afterEffectArea(const FrameSize& frame) override;
    bool onSlider(HWND slider) override;
};

}  // namespace zk::pages
