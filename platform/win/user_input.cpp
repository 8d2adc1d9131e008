/*
 * Plays a user's mouse and keyboard against the window tree by sending the messages that real
 * input would cause. Mouse actions share `pointer_`: a move records the window under the pointer,
 * and press and release then go to that window, or to the capture holder while there is one.
 * Control actions first pass `usable`, then check the window's kind, and answer an `InputRefusal`
 * when nothing can be done. Keys are offered to the dialog handling first and reach the focused
 * window as messages only when it declines them. Handlers may destroy windows, so `IsWindow` is
 * asked again between messages.
 */
#include "platform/win/user_input.h"

#include <algorithm>
#include <vector>

#include "platform/win/controls.h"

namespace zk::win {
namespace {

LPARAM clientPoint(HWND h, int x, int y) {
    (void)h;
    return MAKELPARAM(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}
// Half the width and height, relative to the window's own corner: a rect from (10, 20) to (90, 40)
// gives (40, 10).
LPARAM centre(HWND h) {
    return clientPoint(h, (h->rect.right - h->rect.left) / 2, (h->rect.bottom - h->rect.top) / 2);
}
// Sent to a capturing window while the pointer is over some other window, so that it sees the
// button or move happen off itself.
constexpr LPARAM kOutside = MAKELPARAM(0xFFFF, 0xFFFF);  // (-1, -1)

// A group box has the Button window type too, but it is only a frame, so it is excluded.
bool isButtonKind(HWND h) {
    return h->type == WindowType::Button && (h->style & BS_TYPEMASK) != BS_GROUPBOX;
}

bool isPushButton(HWND h) {
    const DWORD type = h->style & BS_TYPEMASK;
    return h->type == WindowType::Button && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

// A disabled or hidden ancestor blocks the keys as well, so the walk goes up to the desktop.
bool takesKeys(HWND h) {
    for (HWND p = h; p && p->type != WindowType::Desktop; p = p->parent)
        if (!p->enabled() || !p->visible()) return false;
    return true;
}

// The tab stops below `root` in dialog order: children in creation order, each
// before the windows inside it.
void collectTabStops(HWND root, std::vector<HWND>& stops) {
    for (HWND child : root->children) {
        // Skipping the child also skips everything inside it.
        if (!IsWindow(child) || !takesKeys(child)) continue;
        if (child->style & WS_TABSTOP) stops.push_back(child);
        collectTabStops(child, stops);
    }
}

// Depth first, and only buttons match: another control with the same id is passed over, though its
// children are still searched.
HWND findById(HWND root, int id) {
    for (HWND child : root->children) {
        if (!IsWindow(child)) continue;
        if (child->id == id && child->type == WindowType::Button) return child;
        if (HWND inner = findById(child, id)) return inner;
    }
    return nullptr;
}

}  // namespace

std::string_view inputRefusalText(InputRefusal r) {
    switch (r) {
        case InputRefusal::None:
            return "";
        case InputRefusal::NoWindow:
            return "no such control";
        case InputRefusal::NotShown:
            return "the control is hidden";
        case InputRefusal::Disabled:
            return "the control is disabled";
        case InputRefusal::WrongKind:
            return "the control cannot take this action";
        case InputRefusal::ReadOnly:
            return "the edit is read-only";
        case InputRefusal::RefusedChars:
            return "the edit takes digits only";
    }
    return "";
}

// Visibility is tested before the enabled state, so a control that is both hidden and disabled is
// reported as hidden.
InputRefusal UserInput::usable(HWND h) const {
    if (!IsWindow(h)) return InputRefusal::NoWindow;
    if (!isShownOnScreen(h)) return InputRefusal::NotShown;
    for (HWND p = h; p && p->type != WindowType::Desktop; p = p->parent)
        if (!p->enabled()) return InputRefusal::Disabled;
    return InputRefusal::None;
}

// `under` may be null: it is still recorded, and without a capture no message follows.
void UserInput::moveTo(HWND under) {
    pointer_ = under;
    if (HWND capture = GetCapture()) {
        SendMessage(capture, WM_MOUSEMOVE, 0, under == capture ? centre(capture) : kOutside);
        return;
    }
    if (!IsWindow(under)) return;
    SendMessage(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // The WM_SETCURSOR handler may have destroyed the window.
    if (IsWindow(under)) SendMessage(under, WM_MOUSEMOVE, 0, centre(under));
}

InputRefusal UserInput::hover(HWND target) {
    if (!IsWindow(target)) return InputRefusal::NoWindow;
    if (!isShownOnScreen(target)) return InputRefusal::NotShown;
    HWND under = target;
    // Follows the redirections of `mouseTargetFor` until it answers null or the same window, so
    // `pointer_` can end up on a window other than `target`.
    for (HWND next = mouseTargetFor(under); next && next != under; next = mouseTargetFor(under))
        under = next;
    moveTo(under);
    return InputRefusal::None;
}

void UserInput::hoverAt(HWND root, POINT point) {
    moveTo(windowFromPoint(root, point));
}

// Relies on an earlier move for `pointer_`. The wParam 1 is the flag for a held left button;
// `release` sends 0.
void UserInput::press() {
    buttonDown_ = true;
    if (HWND capture = GetCapture()) {
        SendMessage(capture, WM_LBUTTONDOWN, 1, pointer_ == capture ? centre(capture) : kOutside);
        return;
    }
    if (!IsWindow(pointer_)) return;
    SendMessage(pointer_, WM_SETCURSOR, reinterpret_cast<WPARAM>(pointer_),
                MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    if (IsWindow(pointer_)) SendMessage(pointer_, WM_LBUTTONDOWN, 1, centre(pointer_));
}

void UserInput::release() {
    buttonDown_ = false;
    // The capture is looked up afresh, because the handler of the press may have taken it.
    if (HWND capture = GetCapture()) {
        SendMessage(capture, WM_LBUTTONUP, 0, pointer_ == capture ? centre(capture) : kOutside);
        return;
    }
    if (!IsWindow(pointer_)) return;
    SendMessage(pointer_, WM_SETCURSOR, reinterpret_cast<WPARAM>(pointer_),
                MAKELPARAM(HTCLIENT, WM_LBUTTONUP));
    if (IsWindow(pointer_)) SendMessage(pointer_, WM_LBUTTONUP, 0, centre(pointer_));
}

// None means that the input was sent, not that the button reacted to it.
InputRefusal UserInput::click(HWND button) {
    if (const InputRefusal r = usable(button); r != InputRefusal::None) return r;
    if (!isButtonKind(button)) return InputRefusal::WrongKind;
    hover(button);
    press();
    release();
    return InputRefusal::None;
}

// Replaces the whole text. In a digits-only edit the other characters are dropped and the rest
// still goes in: "12a3" enters "123" and answers RefusedChars.
InputRefusal UserInput::type(HWND edit, std::string_view text) {
    if (const InputRefusal r = usable(edit); r != InputRefusal::None) return r;
    if (edit->type != WindowType::Edit) return InputRefusal::WrongKind;
    if (edit->style & ES_READONLY) return InputRefusal::ReadOnly;
    std::string accepted;
    bool refused = false;
    for (char c : text) {
        if ((edit->style & ES_NUMBER) && (c < '0' || c > '9')) {
            refused = true;
            continue;
        }
        accepted += c;
    }
    SetFocus(edit);
    // The focus change runs handlers, which may have destroyed the edit.
    if (!IsWindow(edit)) return InputRefusal::NoWindow;
    // Selects everything, so that the replacement below overwrites the old text instead of adding
    // to it.
    SendMessage(edit, EM_SETSEL, 0, -1);
    if (IsWindow(edit)) detail::editUserReplace(edit, accepted);
    return refused ? InputRefusal::RefusedChars : InputRefusal::None;
}

InputRefusal UserInput::slide(HWND trackbar, int pos) {
    if (const InputRefusal r = usable(trackbar); r != InputRefusal::None) return r;
    if (trackbar->type != WindowType::Trackbar) return InputRefusal::WrongKind;
    hover(trackbar);
    press();
    // The drag happens only when the press made the trackbar take the capture; the release follows
    // in either case.
    if (IsWindow(trackbar) && GetCapture() == trackbar) detail::trackbarDragTo(trackbar, pos);
    release();
    return InputRefusal::None;
}

InputRefusal UserInput::spin(HWND upDown, bool up) {
    if (const InputRefusal r = usable(upDown); r != InputRefusal::None) return r;
    if (upDown->type != WindowType::UpDown) return InputRefusal::WrongKind;
    hover(upDown);
    const int w = upDown->rect.right - upDown->rect.left,
              h = upDown->rect.bottom - upDown->rect.top;
    // Aims at the middle of one half: in a vertical control 20 wide and 40 high, up is (10, 10)
    // and down is (10, 30); in a horizontal one, up is the right half.
    const LPARAM at = (upDown->style & UDS_HORZ)
                          ? clientPoint(upDown, up ? w * 3 / 4 : w / 4, h / 2)
                          : clientPoint(upDown, w / 2, up ? h / 4 : h * 3 / 4);
    // Sends the press itself because `press` aims at the centre, which lies on the border between
    // the two halves.
    buttonDown_ = true;
    SendMessage(upDown, WM_SETCURSOR, reinterpret_cast<WPARAM>(upDown),
                MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    if (IsWindow(upDown)) SendMessage(upDown, WM_LBUTTONDOWN, 1, at);
    release();
    return InputRefusal::None;
}

HWND UserInput::keyTarget() const {
    if (HWND f = GetFocus()) return f;
    return topLevel_;
}

// True means the key is used up, even if nothing changed, and `key` then sends no messages for it.
bool UserInput::dialogKey(UINT virtualKey, bool shift) {
    HWND focus = GetFocus();
    switch (virtualKey) {
        case VK_TAB: {
            if (!IsWindow(topLevel_)) return true;
            std::vector<HWND> stops;
            // Collected anew at each Tab, so windows that were since hidden, disabled or destroyed
            // drop out.
            collectTabStops(topLevel_, stops);
            if (stops.empty()) return true;
            const auto at = std::find(stops.begin(), stops.end(), focus);
            size_t next = 0;
            // With the focus outside the list, Tab starts at the first stop and Shift+Tab at the
            // last. Otherwise the index wraps: with 3 stops, Shift+Tab from 0 gives (0 + 3 - 1) %
            // 3 = 2, the size being added first to keep the unsigned value from going below zero.
            if (at == stops.end())
                next = shift ? stops.size() - 1 : 0;
            else if (shift)
                next = (static_cast<size_t>(at - stops.begin()) + stops.size() - 1) % stops.size();
            else
                next = (static_cast<size_t>(at - stops.begin()) + 1) % stops.size();
            SetFocus(stops[next]);
            // Tabbing into an edit selects its whole text.
            if (IsWindow(stops[next]) && stops[next]->type == WindowType::Edit)
                SendMessage(stops[next], EM_SETSEL, 0, -1);
            return true;
        }
        case VK_RETURN:
        case VK_ESCAPE: {
            // Return presses the focused push button if there is one, else the IDOK button; Escape
            // goes to IDCANCEL whatever has the focus.
            HWND button =
                virtualKey == VK_RETURN && IsWindow(focus) && isPushButton(focus)
                    ? focus
                    : (IsWindow(topLevel_)
                           ? findById(topLevel_, virtualKey == VK_RETURN ? IDOK : IDCANCEL)
                           : nullptr);
            if (IsWindow(button) && takesKeys(button)) SendMessage(button, BM_CLICK, 0, 0);
            return true;
        }
        case VK_SPACE:
            if (!IsWindow(focus) || !isButtonKind(focus)) return false;
            SendMessage(focus, BM_CLICK, 0, 0);
            return true;
        case VK_UP:
        case VK_DOWN:
        case VK_LEFT:
        case VK_RIGHT:
            if (!IsWindow(focus) || focus->type != WindowType::UpDown) return false;
            detail::upDownStep(focus, virtualKey == VK_UP || virtualKey == VK_RIGHT);
            // Each key press is a complete step, so it is ended at once, unless the step's
            // handlers destroyed the control.
            if (IsWindow(focus)) detail::upDownEnd(focus);
            return true;
        default:
            return false;
    }
}

void UserInput::key(UINT virtualKey) {
    const bool shift = (virtualKey & kWithShift) != 0;
    // The shift flag must be removed first, or no key code in `dialogKey` would match.
    virtualKey &= ~kWithShift;
    if (dialogKey(virtualKey, shift)) return;
    HWND target = keyTarget();
    if (!IsWindow(target)) return;
    SendMessage(target, WM_KEYDOWN, virtualKey, 1);
    if (!IsWindow(target)) return;
    // For these keys the key code equals the character code, so it is sent unchanged; letters
    // therefore arrive as capitals, with or without shift.
    if (virtualKey == VK_BACK || (virtualKey >= '0' && virtualKey <= '9') ||
        (virtualKey >= 'A' && virtualKey <= 'Z') || virtualKey == ' ')
        SendMessage(target, WM_CHAR, virtualKey, 1);
    if (IsWindow(target)) SendMessage(target, WM_KEYUP, virtualKey, 1);
}

InputRefusal UserInput::focus(HWND window) {
    if (const InputRefusal r = usable(window); r != InputRefusal::None) return r;
    SetFocus(window);
    return InputRefusal::None;
}

}  // namespace zk::win
