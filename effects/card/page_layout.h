#pragma once
// Building an effect page's dialog template from its layout: the rows every
// page shares (the "&Enable" box, slider rows, the effect-area group, the help
// line) and the page's own controls. A slider row's limit texts are its
// setting's range, so the dialog shows what the page and the put allow.

#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings_table.h"
#include "effects/card/page_card.h"
#include "platform/win/dialog_template.h"

namespace zk::pages {

// Styles the pages' controls share.
inline constexpr DWORD kSliderStyle = TBS_HORZ | TBS_NOTICKS;
inline constexpr DWORD kDigitsStyle = ES_NUMBER | ES_AUTOHSCROLL;
inline constexpr DWORD kSpinStyle = win::rc::kBuddyUpDown | UDS_NOTHOUSANDS;

// A rectangle in dialog units.
constexpr win::DialogRect rect(int x, int y, int cx, int cy) {
    return {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(cx),
            static_cast<int16_t>(cy)};
}

// An effect page's template (child style, 8-point "MS Shell Dlg"), built once by
// `layout` and kept with the controls and texts it points into.
class PageDialog {
  public:
    PageDialog(int id, int cx, int cy, const FilterDescriptor& settings,
               const std::function<void(PageDialog&)>& layout);
    PageDialog(const PageDialog&) = delete;
    PageDialog& operator=(const PageDialog&) = delete;

    const win::DialogTemplate& dialog() const { return template_; }

    void add(std::initializer_list<win::ControlTemplate> controls);
    // The page's "&Enable" check box at the top.
    void enableBox(int id);
    // One slider row: its label, the lower limit, the slider, the upper limit and
    // the value text; the limits are the slider's setting's range.
    void sliderRow(int y, std::string_view label, const SliderDef& slider);
    // The same with limit texts of the page's own; `lowId`/`highId` name limit
    // texts the page rewrites (IDC_STATIC for fixed ones).
    void sliderRow(int y, std::string_view label, int id, int valueId, std::string_view low,
                   std::string_view high, int lowId = IDC_STATIC, int highId = IDC_STATIC);
    // The effect-area group, the same on every page; (x, y) is its group box's corner.
    void effectArea(int x, int y, std::string_view title);
    // The help line (control 113).
    void helpLine(int x, int y, int cx);

    // A setting's lower and upper slider limit as the dialog writes them.
    std::string_view lowText(std::string_view setting);
    std::string_view highText(std::string_view setting);

  private:
    std::string_view keep(std::string text);
    const SettingDef& row(std::string_view setting) const;

    const FilterDescriptor& settings_;
    std::deque<std::string> texts_;
    std::vector<win::ControlTemplate> controls_;
    win::DialogTemplate template_{};
};

}  // namespace zk::pages
