#pragma once
// Dialog templates as data: the dialog (id, caption, font, size in dialog units,
// style) and its controls in creation order (id, window class, text, rectangle
// in dialog units, styles). The builders below give each kind of control the
// styles the resource compiler gives the statement of the same name, so a
// template reads like the resource script it stands for; extra styles are ORed in.
//
// Template order matters: it is the creation order, the tab order and the
// z-order (the first control is on top), an up-down with UDS_AUTOBUDDY takes
// the control created just before it as its buddy, and a WS_GROUP control starts
// a group (radio buttons) that runs to the next WS_GROUP control.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/win/win_constants.h"

namespace zk::win {

// The window classes of the controls a dialog can hold.
enum class WindowClass : uint8_t {
    Button,    // push buttons, check boxes, radio buttons, group boxes
    Edit,      // single-line edits
    Static,    // texts, icons, frames
    UpDown,    // "msctls_updown32"
    Trackbar,  // "msctls_trackbar32"
};

// A rectangle in dialog units: x, y, width, height.
struct DialogRect {
    int16_t x = 0;
    int16_t y = 0;
    int16_t cx = 0;
    int16_t cy = 0;
    friend constexpr bool operator==(const DialogRect&, const DialogRect&) = default;
};

struct ControlTemplate {
    uint16_t id = IDC_STATIC;
    WindowClass windowClass = WindowClass::Static;
    std::string_view text;  // caption; for an SS_ICON static, unused (see iconId)
    DialogRect rect;
    DWORD style = 0;  // WS_*, BS_*, ES_*, SS_*, UDS_*, TBS_* bits
    DWORD exStyle = 0;
    uint16_t iconId = 0;  // the icon resource of an SS_ICON static
};

struct DialogTemplate {
    uint16_t id = 0;
    bool extended = false;  // DIALOGEX rather than DIALOG
    DWORD style = 0;        // DS_*, WS_* bits
    DWORD exStyle = 0;
    std::string_view caption;
    std::string_view fontName;  // with DS_SETFONT
    uint16_t fontPointSize = 8;
    uint16_t fontWeight = 400;
    bool fontItalic = false;
    int16_t x = 0;
    int16_t y = 0;
    int16_t cx = 0;  // size in dialog units
    int16_t cy = 0;
    std::span<const ControlTemplate> controls;
};

// The kind of a control as a user sees it, from its class and type style.
enum class ControlKind : uint8_t {
    PushButton,
    DefaultPushButton,
    CheckBox,
    RadioButton,
    GroupBox,
    Edit,
    UpDown,
    Trackbar,
    Text,   // static text
    Icon,   // static icon
    Frame,  // static frame or rectangle, and any text-less static drawn by its owner
};
ControlKind controlKind(WindowClass windowClass, DWORD style);
inline ControlKind controlKind(const ControlTemplate& c) {
    return controlKind(c.windowClass, c.style);
}
// "push button", "check box", "radio button", "group box", "edit", "up-down",
// "trackbar", "text", "icon", "frame".
std::string_view controlKindName(ControlKind kind);

// Check boxes and radio buttons that check themselves when clicked.
constexpr bool isAutoButton(DWORD style) {
    const DWORD type = style & BS_TYPEMASK;
    return type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON || type == BS_AUTO3STATE;
}

// Builders named after the resource-script statements.
namespace rc {

inline constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

constexpr ControlTemplate control(std::string_view text, uint16_t id, WindowClass cls, DWORD style,
                                  DialogRect r, DWORD exStyle = 0) {
    return ControlTemplate{id, cls, text, r, kChild | style, exStyle, 0};
}
constexpr ControlTemplate pushButton(std::string_view text, uint16_t id, DialogRect r,
                                     DWORD extra = 0) {
    return control(text, id, WindowClass::Button, BS_PUSHBUTTON | WS_TABSTOP | extra, r);
}
constexpr ControlTemplate defPushButton(std::string_view text, uint16_t id, DialogRect r,
                                        DWORD extra = 0) {
    return control(text, id, WindowClass::Button, BS_DEFPUSHBUTTON | WS_TABSTOP | extra, r);
}
constexpr ControlTemplate checkBox(std::string_view text, uint16_t id, DialogRect r,
                                   DWORD extra = 0) {
    return control(text, id, WindowClass::Button, BS_CHECKBOX | WS_TABSTOP | extra, r);
}
constexpr ControlTemplate autoCheckBox(std::string_view text, uint16_t id, DialogRect r,
                                       DWORD extra = 0) {
    return control(text, id, WindowClass::Button, BS_AUTOCHECKBOX | WS_TABSTOP | extra, r);
}
constexpr ControlTemplate radioButton(std::string_view text, uint16_t id, DialogRect r,
                                      DWORD extra = 0) {
    return control(text, id, WindowClass::Button, BS_RADIOBUTTON | extra, r);
}
constexpr ControlTemplate autoRadioButton(std::string_view text, uint16_t id, DialogRect r,
                                          DWORD extra = 0) {
    return control(text, id, WindowClass::Button, BS_AUTORADIOBUTTON | extra, r);
}
constexpr ControlTemplate groupBox(std::string_view text, uint16_t id, DialogRect r,
                                   DWORD extra = 0) {
    return control(text, id, WindowClass::Button, BS_GROUPBOX | extra, r);
}
constexpr ControlTemplate leftText(std::string_view text, uint16_t id, DialogRect r,
                                   DWORD extra = 0) {
    return control(text, id, WindowClass::Static, SS_LEFT | WS_GROUP | extra, r);
}
constexpr ControlTemplate centerText(std::string_view text, uint16_t id, DialogRect r,
                                     DWORD extra = 0) {
    return control(text, id, WindowClass::Static, SS_CENTER | WS_GROUP | extra, r);
}
constexpr ControlTemplate rightText(std::string_view text, uint16_t id, DialogRect r,
                                    DWORD extra = 0) {
    return control(text, id, WindowClass::Static, SS_RIGHT | WS_GROUP | extra, r);
}
constexpr ControlTemplate editText(uint16_t id, DialogRect r, DWORD extra = 0) {
    return control({}, id, WindowClass::Edit, ES_LEFT | WS_BORDER | WS_TABSTOP | extra, r);
}
constexpr ControlTemplate icon(uint16_t iconId, uint16_t id, DialogRect r, DWORD extra = 0) {
    ControlTemplate c = control({}, id, WindowClass::Static, SS_ICON | extra, r);
    c.iconId = iconId;
    return c;
}
// An up-down with the usual buddy styles: attached to the control before it,
// writing its position into it as a decimal number, answering the arrow keys.
inline constexpr DWORD kBuddyUpDown =
    UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_ALIGNRIGHT;
constexpr ControlTemplate upDown(uint16_t id, DialogRect r, DWORD style = kBuddyUpDown) {
    return control({}, id, WindowClass::UpDown, style, r);
}
constexpr ControlTemplate trackbar(uint16_t id, DialogRect r, DWORD extra = 0) {
    return control({}, id, WindowClass::Trackbar, WS_TABSTOP | extra, r);
}

// A dialog (DIALOGEX when `extended`) with its font, size in dialog units and
// controls; DS_SETFONT is added.
constexpr DialogTemplate dialog(uint16_t id, std::string_view caption, DWORD style,
                                std::string_view fontName, uint16_t pointSize, int16_t cx,
                                int16_t cy, std::span<const ControlTemplate> controls,
                                bool extended = false) {
    DialogTemplate t;
    t.id = id;
    t.extended = extended;
    t.style = style | DS_SETFONT;
    t.caption = caption;
    t.fontName = fontName;
    t.fontPointSize = pointSize;
    t.cx = cx;
    t.cy = cy;
    t.controls = controls;
    return t;
}

}  // namespace rc

// Checks that a template can be built: ids unique where they are not
// IDC_STATIC, every up-down with UDS_AUTOBUDDY preceded by a control, every icon
// named. Empty on success, else the first fault in words.
std::string checkDialogTemplate(const DialogTemplate& t);

}  // namespace zk::win
