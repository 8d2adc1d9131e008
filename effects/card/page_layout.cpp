/*
 * Collects a property page's controls in a list and exposes them as one dialog template. The
 * constructor runs the page's layout callback, whose row methods append controls through add, and
 * only then fills in the template. Limit texts come from the settings table's ranges and are
 * stored in the object, because the template points into them. An unknown setting name, or an
 * upper limit that follows the input, throws and so ends construction.
 */
#include "effects/card/page_layout.h"

#include <stdexcept>

namespace zk::pages {

namespace rc = win::rc;

PageDialog::PageDialog(int id, int cx, int cy, const FilterDescriptor& settings,
                       const std::function<void(PageDialog&)>& layout)
    : settings_(settings) {
    // The layout sees a page whose template is still empty, so it must not use dialog().
    layout(*this);
    template_.id = static_cast<uint16_t>(id);
    template_.style = WS_CHILD | DS_SETFONT;
    template_.fontName = "MS Shell Dlg";
    template_.fontPointSize = 8;
    template_.cx = static_cast<int16_t>(cx);
    template_.cy = static_cast<int16_t>(cy);
    // Taken after the layout has run, since appending to the vector can move its elements.
    template_.controls = controls_;
}

void PageDialog::add(std::initializer_list<win::ControlTemplate> controls) {
    controls_.insert(controls_.end(), controls);
}

void PageDialog::enableBox(int id) {
    add({rc::autoCheckBox("&Enable", static_cast<uint16_t>(id), rect(9, 7, 38, 10))});
}

void PageDialog::sliderRow(int y, std::string_view label, const SliderDef& slider) {
    sliderRow(y, label, slider.id, slider.valueText, lowText(slider.setting),
              highText(slider.setting));
}

void PageDialog::sliderRow(int y, std::string_view label, int id, int valueId, std::string_view low,
                           std::string_view high, int lowId, int highId) {
    const auto u = [](int v) { return static_cast<uint16_t>(v); };
    add({
        rc::leftText(label, IDC_STATIC, rect(10, y + 2, 56, 8)),
        rc::rightText(low, u(lowId), rect(68, y + 2, 22, 8)),
        rc::trackbar(u(id), rect(92, y, 102, 12), kSliderStyle),
        rc::leftText(high, u(highId), rect(196, y + 2, 22, 8)),
        rc::leftText("0", u(valueId), rect(220, y + 2, 24, 8)),
    });
}

void PageDialog::effectArea(int x, int y, std::string_view title) {
    // The coordinates below are the Aging page's, shifted. For a group at (7, 100), dy is 75, so
    // the Left edit's y of 50 becomes 125.
    const int dx = x - 7, dy = y - 25;  // laid out as on the Aging page, whose group is at 7, 25
    auto at = [&](int ax, int ay, int cx, int cy) { return rect(ax + dx, ay + dy, cx, cy); };
    add({
        rc::groupBox(title, IDC_STATIC, at(7, 25, 129, 62), WS_GROUP),
        rc::autoCheckBox("E&nable effect area", kAreaEnable, at(13, 36, 74, 10)),
        rc::leftText("&Left", IDC_STATIC, at(13, 54, 13, 8)),
        rc::editText(kLeftEdit, at(33, 50, 30, 12), kDigitsStyle),
        rc::upDown(kLeftSpin, at(55, 48, 11, 14), kSpinStyle),
        rc::leftText("&Top", IDC_STATIC, at(73, 54, 14, 8)),
        rc::editText(kTopEdit, at(99, 50, 30, 12), kDigitsStyle),
        rc::upDown(kTopSpin, at(121, 48, 11, 14), kSpinStyle),
        rc::leftText("&Right", IDC_STATIC, at(13, 73, 18, 8)),
        rc::editText(kRightEdit, at(33, 69, 30, 12), kDigitsStyle),
        rc::upDown(kRightSpin, at(55, 67, 11, 14), kSpinStyle),
        rc::leftText("&Bottom", IDC_STATIC, at(73, 73, 23, 8)),
        rc::editText(kBottomEdit, at(99, 69, 30, 12), kDigitsStyle),
        rc::upDown(kBottomSpin, at(121, 67, 11, 14), kSpinStyle),
    });
}

void PageDialog::helpLine(int x, int y, int cx) {
    add({rc::leftText("", kHelpLine, rect(x, y, cx, 22))});
}

std::string_view PageDialog::lowText(std::string_view setting) {
    return keep(std::to_string(sliderRange(row(setting)).lo));
}

std::string_view PageDialog::highText(std::string_view setting) {
    const PutRange range = sliderRange(row(setting));
    // kInputHeight is a marker (INT32_MIN), which would print as a huge negative number. Such a
    // setting needs the sliderRow overload that takes limit texts.
    if (range.hi == kInputHeight)
        throw std::logic_error("the upper limit of " + std::string(setting) +
                               " follows the input: the page writes its text");
    return keep(std::to_string(range.hi));
}

std::string_view PageDialog::keep(std::string text) {
    // A deque leaves its elements in place when it grows at the end, so views returned earlier
    // stay valid. A vector would move short strings together with their characters.
    return texts_.emplace_back(std::move(text));
}

const SettingDef& PageDialog::row(std::string_view setting) const {
    // A negative index means the table has no such property; it must be caught before indexing.
    const int field = settings_.findProperty(setting);
    if (field < 0)
        throw std::logic_error("the " + std::string(settings_.effectName) + " page names " +
                               std::string(setting) + ", which its settings have not");
    return settings_.settings[field];
}

}  // namespace zk::pages
