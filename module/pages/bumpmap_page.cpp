#include "module/pages/bumpmap_page.h"

#include <algorithm>

namespace zk::pages {
namespace {

struct OffsetSlider {
    int id;
    int valueText;
    int lowText;   // shows 1 - size
    int highText;  // shows size - 1
    std::string_view setting;
    bool horizontal;
};
constexpr OffsetSlider kOffsets[] = {
    {198, 199, 206, 200, "XOffset", true},
    {201, 203, 207, 202, "YOffset", false},
};

}  // namespace

BumpMapPropertyPage::BumpMapPropertyPage(IUnknown* outer)
    : EffectPropertyPage(outer, *findPageTable("ZKEBumpMap")) {}

void BumpMapPropertyPage::afterEffectArea(const FrameSize& frame) {
    for (const OffsetSlider& o : kOffsets) {
        const int32_t size = o.horizontal ? frame.width : frame.height;
        int32_t& offset = current(o.setting);
        offset = std::clamp(offset, std::min(1 - size, size - 1), std::max(1 - size, size - 1));
        put(o.setting);
    }
    for (const OffsetSlider& o : kOffsets) {
        const int32_t size = o.horizontal ? frame.width : frame.height;
        setSlider(o.id, o.valueText, 1 - size, size - 1, 1, current(o.setting));
        setText(o.lowText, 1 - size);
        setText(o.highText, size - 1);
    }
}

bool BumpMapPropertyPage::onSlider(HWND slider) {
    for (const OffsetSlider& o : kOffsets) {
        if (GetDlgItem(m_hwnd, o.id) != slider) continue;
        current(o.setting) = static_cast<int32_t>(SendMessage(slider, TBM_GETPOS, 0, 0));
        put(o.setting);
        setText(o.valueText, read(field(o.setting)));
        return true;
    }
    return false;
}

}  // namespace zk::pages
