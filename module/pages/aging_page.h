#pragma once
// The Aging page: the table's controls, plus the scratch-height slider that
// runs up to the input height, and the dust and pits colour buttons with their
// swatches.

#include <array>

#include "module/pages/effect_property_page.h"

namespace zk::pages {

class AgingPropertyPage final : public EffectPropertyPage {
  public:
    explicit AgingPropertyPage(IUnknown* outer);
    ~AgingPropertyPage() override;
    HRESULT OnDeactivate() override;

  protected:
    void setUpOwnControls(const FrameSize& frame) override;
    bool onCommand(int id, WORD code) override;
    std::optional<INT_PTR> onColorStatic(HDC dc, HWND control) override;

  private:
    struct Swatch {
        int button;
        int swatch;
        std::string_view setting;
        HBRUSH brush = nullptr;  // of `color`
        COLORREF color = 0;
    };
    void chooseColor(Swatch& swatch);
    void releaseBrushes();

    std::array<Swatch, 2> swatches_;
};

}  // namespace zk::pages
