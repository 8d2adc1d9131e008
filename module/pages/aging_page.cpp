#include "module/pages/aging_page.h"

#include "module/pages/page_table.h"
#include "platform/win/desktop.h"
#include "platform/win/gdi.h"

namespace zk::pages {
namespace {

constexpr int kScratchHeightMax = 150;  // the label that shows the slider's upper end

// The colour dialog's custom colours, one table for dust and one for pits; they
// live as long as the module and start black.
std::array<COLORREF, 16> gDustCustomColors{};
std::array<COLORREF, 16> gPitsCustomColors{};

}  // namespace

AgingPropertyPage::AgingPropertyPage(IUnknown* outer)
    : EffectPropertyPage(outer, *findPageTable("ZKEAging")),
      swatches_{{{143, 148, "DustColor"}, {147, 149, "PitsColor"}}} {}

AgingPropertyPage::~AgingPropertyPage() {
    releaseBrushes();
}

void AgingPropertyPage::releaseBrushes() {
    for (Swatch& s : swatches_) {
        if (s.brush) DeleteObject(s.brush);
        s.brush = nullptr;
    }
}

HRESULT AgingPropertyPage::OnDeactivate() {
    releaseBrushes();
    return EffectPropertyPage::OnDeactivate();
}

void AgingPropertyPage::setUpOwnControls(const FrameSize& frame) {
    // The slider's upper end is the input height; a taller scratch is lowered on
    // the page (and reaches the filter with the next apply).
    int32_t& height = current("ScratchHeight");
    if (height > frame.height) height = frame.height;
    setText(kScratchHeightMax, frame.height);
    EffectPropertyPage::setUpOwnControls(frame);
}

void AgingPropertyPage::chooseColor(Swatch& swatch) {
    std::array<COLORREF, 16>& custom = swatch.button == 143 ? gDustCustomColors : gPitsCustomColors;
    CHOOSECOLOR request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = m_hwnd;
    request.rgbResult = static_cast<COLORREF>(current(swatch.setting));
    request.lpCustColors = custom.data();
    request.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!ChooseColor(&request)) return;
    current(swatch.setting) = static_cast<int32_t>(request.rgbResult);
    put(swatch.setting);
    InvalidateRect(GetDlgItem(m_hwnd, swatch.swatch), nullptr, TRUE);
    markDirty();
}

bool AgingPropertyPage::onCommand(int id, WORD code) {
    for (Swatch& s : swatches_) {
        if (s.button != id) continue;
        if (code == BN_CLICKED) chooseColor(s);
        return true;
    }
    return false;
}

std::optional<INT_PTR> AgingPropertyPage::onColorStatic(HDC dc, HWND control) {
    for (Swatch& s : swatches_) {
        if (!control || control != GetDlgItem(m_hwnd, s.swatch)) continue;
        // The colour as a COLORREF: the setting's top byte is not part of it.
        const COLORREF color = static_cast<COLORREF>(current(s.setting)) & 0x00FFFFFFu;
        if (!s.brush || s.color != color) {
            if (s.brush) DeleteObject(s.brush);
            s.brush = CreateSolidBrush(color);
            s.color = color;
        }
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, color);
        return reinterpret_cast<INT_PTR>(s.brush);
    }
    return {};
}

}  // namespace zk::pages
