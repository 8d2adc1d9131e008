#pragma once
// A property page written as data: its dialog and title, the controls that edit
// one setting each (sliders, check boxes, radio buttons), its enabling rule and
// the orders in which it reads and puts the settings. Settings are named by
// their automation property; a slider's range is the range of its setting's row.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/settings_table.h"

namespace zk::pages {

// Ids shared by every effect page.
inline constexpr int kAreaEnable = 111;
inline constexpr int kLeftEdit = 112;
inline constexpr int kTopEdit = 103;
inline constexpr int kRightEdit = 104;
inline constexpr int kBottomEdit = 105;
inline constexpr int kLeftSpin = 106;
inline constexpr int kTopSpin = 107;
inline constexpr int kRightSpin = 108;
inline constexpr int kBottomSpin = 109;
inline constexpr int kHelpLine = 113;
// The edits and up-downs that follow check box 111.
inline constexpr int kAreaEditControls[] = {kLeftEdit, kLeftSpin, kRightEdit,  kRightSpin,
                                            kTopEdit,  kTopSpin,  kBottomEdit, kBottomSpin};

// A slider maximum that is the connected input's height (1600 without one).
inline constexpr int32_t kInputHeight = INT32_MIN;

// A slider and the text that shows its value.
struct SliderDef {
    int id;
    int valueText;
    std::string_view setting;
    int32_t pageSize;
};

// The range a slider offers for its setting's row: the row's put range, up to
// kInputHeight for a setting bounded by the frame height.
constexpr PutRange sliderRange(const SettingDef& row) {
    return {row.lo, row.put == PutRule::UpToHeight ? kInputHeight : row.hi};
}

// A check box that toggles a boolean setting; `inverted`: ticked means off.
struct CheckDef {
    int id;
    std::string_view setting;
    bool inverted = false;
};

// A radio button that sets a setting to one value.
struct RadioDef {
    int id;
    std::string_view setting;
    int32_t value;
};

// One term of an enabling condition.
struct Condition {
    enum Test : uint8_t { On, Off, Equals };
    std::string_view setting;
    Test test = On;
    int32_t value = 0;
};

// A control of the page's own that is enabled while `Enabled` is on and every
// condition holds.
struct EnableDef {
    int id;
    std::span<const Condition> when = {};
};

struct PageTable {
    // The filter's coclass (its identifiers and settings table); a card leaves it
    // to its descriptor.
    std::string_view coclassName = {};
    int dialog;
    int title;
    std::string_view fallbackName;  // filter name when the filter cannot tell its own
    int enableCheck;                // the page's "&Enable" check box
    std::span<const SliderDef> sliders;
    std::span<const CheckDef> checks = {};
    std::span<const RadioDef> radios = {};
    std::span<const EnableDef> enables = {};
    // Orders of the settings by property name; empty: the settings table's field order.
    std::span<const std::string_view> connectOrder = {};
    std::span<const std::string_view> activateOrder = {};
    std::span<const std::string_view> applyOrder = {};
    std::span<const std::string_view> undoOrder = {};
};

}  // namespace zk::pages
