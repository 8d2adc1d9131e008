#pragma once
// A user at the mouse and keyboard: the actions a frame offers (click, type,
// slide, spin, hover, press and release, keys), each turned into the messages
// the platform sends for it, delivered one at a time in the platform's order.
//
// Pointer: moving it over a window sends WM_SETCURSOR to the window under it
// (wParam that window, lParam HTCLIENT and WM_MOUSEMOVE) and then WM_MOUSEMOVE;
// a button press or release sends WM_SETCURSOR with WM_LBUTTONDOWN or
// WM_LBUTTONUP first, then the button message. While a control has captured
// the mouse (a pressed button, a dragged trackbar, a held up-down arrow) the
// mouse messages go to it and no WM_SETCURSOR is sent. A window that does not
// take the mouse (disabled, a label, a group box) leaves it to its parent.
//
// Keys go to the window with the focus, else to the top-level window the user
// works in. F1 becomes WM_HELP to that window, which passes it up to its
// parents until one handles it. The dialog keys are taken first, as the
// platform's dialog manager takes them: Tab and Shift+Tab move the focus
// through the tab stops in dialog order, Enter presses the focused push button
// or else the default button (IDOK), Escape presses IDCANCEL, Space clicks a
// focused button, and the arrow keys step a focused up-down.

#include <optional>
#include <string>
#include <string_view>

#include "platform/win/window.h"

namespace zk::win {

// Why an action could not be performed.
enum class InputRefusal {
    None,
    NoWindow,      // the window does not exist
    NotShown,      // it is hidden
    Disabled,      // it or a parent is disabled
    WrongKind,     // it cannot take this action (typing into a button)
    ReadOnly,      // a read-only edit
    RefusedChars,  // a digits-only edit refused the characters that are not digits
};
std::string_view inputRefusalText(InputRefusal r);

class UserInput {
  public:
    // `topLevel` is the window the user works in: it gets the keys when no
    // window has the focus.
    explicit UserInput(HWND topLevel) : topLevel_(topLevel) {}

    // Moves the pointer over `target` (the window under it may be a parent).
    InputRefusal hover(HWND target);
    // Moves it to `point`, in client pixels of `root`.
    void hoverAt(HWND root, POINT point);
    HWND pointerWindow() const { return pointer_; }
    // Left button down and up where the pointer is.
    void press();
    void release();
    // Press and release of a button (check box, radio button, push button):
    // the pointer moves there first.
    InputRefusal click(HWND button);
    // The edit's whole text replaced by `text` as one change (one EN_CHANGE):
    // the edit gets the focus, all of it is selected and `text` goes in its place.
    // A digits-only edit refuses the characters that are not digits and takes
    // the rest (RefusedChars).
    InputRefusal type(HWND edit, std::string_view text);
    // The trackbar's thumb dragged to `pos` (clamped to the range): TB_THUMBTRACK
    // when the position changes, then TB_THUMBPOSITION and TB_ENDTRACK on release.
    InputRefusal slide(HWND trackbar, int pos);
    // One press and release of the up-down's up (towards its upper end) or
    // down arrow.
    InputRefusal spin(HWND upDown, bool up);
    // A key pressed and released on the window with the focus (WM_KEYDOWN,
    // WM_CHAR for typing keys, WM_KEYUP), unless it is a dialog key. `virtualKey`
    // may carry kWithShift (Shift+Tab).
    static constexpr UINT kWithShift = 0x10000;
    void key(UINT virtualKey);
    // The focus moved to `window` (as a click or Tab would).
    InputRefusal focus(HWND window);

  private:
    InputRefusal usable(HWND h) const;
    void moveTo(HWND under);
    HWND keyTarget() const;
    bool dialogKey(UINT virtualKey, bool shift);

    HWND topLevel_;
    HWND pointer_ = nullptr;
    bool buttonDown_ = false;
};

}  // namespace zk::win
