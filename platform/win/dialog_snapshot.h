#pragma once
// The state of a dialog and its controls as a frame lists or draws it.

#include <optional>
#include <string>
#include <vector>

#include "platform/win/window.h"

namespace zk::win {

struct ControlSnapshot {
    HWND window = nullptr;
    uint16_t id = 0;
    ControlKind kind = ControlKind::Text;
    std::string text;
    DialogRect rect;  // from the template; the pixel rectangle is window->rect
    DWORD style = 0;
    bool visible = true;
    bool enabled = true;  // the control itself (its dialog may still be disabled)
    bool focused = false;
    bool groupStart = false;
    std::optional<UINT> check;  // check boxes and radio buttons: BST_*
    std::optional<int> pos;     // trackbars and up-downs
    std::optional<int> min;
    std::optional<int> max;
    std::optional<int> pageSize;                   // trackbars
    std::optional<uint16_t> buddyId;               // up-downs
    std::optional<std::pair<int, int>> selection;  // edits
    uint16_t iconId = 0;
    PaintRecord paint;  // statics, check boxes, radio buttons, group boxes, edits
};

struct DialogSnapshot {
    uint16_t id = 0;
    std::string caption;
    std::string fontName;
    int fontPointSize = 8;
    int cx = 0;  // dialog units
    int cy = 0;
    DialogBaseUnits units;
    std::vector<ControlSnapshot> controls;  // template order
};

// Paints what is pending (so the paint records are current), then lists the
// dialog's controls. For up-downs min and max are the lower and upper ends.
DialogSnapshot snapshotDialog(HWND dialog);
const ControlSnapshot* findControl(const DialogSnapshot& s, uint16_t id);

}  // namespace zk::win
