/*
 * Classifies dialog controls and checks a dialog's control list for faults. controlKind() turns a
 * window class and its style bits into the kind a user sees, and controlKindName() puts that kind
 * into words. checkDialogTemplate() walks the controls in creation order, uses the same
 * classification to find icons, and returns at the first fault, so an empty string means none was
 * found. No state is kept between calls.
 */
#include "platform/win/dialog_template.h"

#include <set>

namespace zk::win {

ControlKind controlKind(WindowClass windowClass, DWORD style) {
    switch (windowClass) {
        case WindowClass::Button:
            // Button types are numbers within the masked bits, not separate flags, so the mask
            // must come first: BS_AUTOCHECKBOX | WS_TABSTOP reduces to BS_AUTOCHECKBOX and gives
            // CheckBox.
            switch (style & BS_TYPEMASK) {
                case BS_DEFPUSHBUTTON:
                    return ControlKind::DefaultPushButton;
                case BS_CHECKBOX:
                case BS_AUTOCHECKBOX:
                case BS_3STATE:
                case BS_AUTO3STATE:
                    return ControlKind::CheckBox;
                case BS_RADIOBUTTON:
                case BS_AUTORADIOBUTTON:
                    return ControlKind::RadioButton;
                case BS_GROUPBOX:
                    return ControlKind::GroupBox;
                default:
                    return ControlKind::PushButton;
            }
        case WindowClass::Edit:
            return ControlKind::Edit;
        case WindowClass::UpDown:
            return ControlKind::UpDown;
        case WindowClass::Trackbar:
            return ControlKind::Trackbar;
        case WindowClass::Static:
            // Static types share one masked field too. Types not listed here, such as SS_BLACKRECT
            // or SS_OWNERDRAW, become Frame.
            switch (style & SS_TYPEMASK) {
                case SS_LEFT:
                case SS_CENTER:
                case SS_RIGHT:
                case SS_LEFTNOWORDWRAP:
                    return ControlKind::Text;
                case SS_ICON:
                    return ControlKind::Icon;
                default:
                    return ControlKind::Frame;
            }
    }
    // Reached only when windowClass holds a value outside its enumerators.
    return ControlKind::Text;
}

std::string_view controlKindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::PushButton:
            return "push button";
        case ControlKind::DefaultPushButton:
            return "push button";
        case ControlKind::CheckBox:
            return "check box";
        case ControlKind::RadioButton:
            return "radio button";
        case ControlKind::GroupBox:
            return "group box";
        case ControlKind::Edit:
            return "edit";
        case ControlKind::UpDown:
            return "up-down";
        case ControlKind::Trackbar:
            return "trackbar";
        case ControlKind::Text:
            return "text";
        case ControlKind::Icon:
            return "icon";
        case ControlKind::Frame:
            return "frame";
    }
    return "text";
}

std::string checkDialogTemplate(const DialogTemplate& t) {
    std::set<uint16_t> ids;
    for (size_t i = 0; i < t.controls.size(); ++i) {
        const ControlTemplate& c = t.controls[i];
        const std::string where = "dialog " + std::to_string(t.id) + ", control " +
                                  std::to_string(i) + " (id " + std::to_string(c.id) + ")";
        // insert() gives false in second for an id already seen. IDC_STATIC never enters the set,
        // so many labels may share it.
        if (c.id != IDC_STATIC && !ids.insert(c.id).second) return where + ": id used twice";
        if (c.windowClass == WindowClass::UpDown && (c.style & UDS_AUTOBUDDY) && i == 0)
            return where + ": an up-down that takes the control before it comes first";
        // iconId 0 is the default in ControlTemplate, so it stands for an icon that was never
        // named.
        if (controlKind(c) == ControlKind::Icon && c.iconId == 0) return where + ": icon not named";
        if (c.rect.cx < 0 || c.rect.cy < 0) return where + ": negative size";
    }
    return {};
}

}  // namespace zk::win
