#pragma once
// Windows, dialogs and controls: a model of the platform's windowing layer as
// the property pages use it. A window has a class, a parent, an id, styles, a
// text, a rectangle in its parent's client pixels, a window procedure that can
// be replaced (subclassing) and per-class state. Messages are delivered
// synchronously, one at a time and nested exactly as the platform nests them:
// a control that notifies its parent does so from inside the message that
// caused it (a page rewriting an edit's text receives the edit's EN_CHANGE
// before SetWindowText returns).
//
// Everything here runs on the one thread that owns the windows; the functions
// with the platform's names live in the global namespace like the platform's.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/win/dialog_template.h"
#include "platform/win/gdi.h"
#include "platform/win/win_constants.h"

namespace zk::win {

// What a window is: the controls of a dialog, a dialog, a window with a
// procedure of its own (a frame), or the desktop.
enum class WindowType : uint8_t {
    Button,
    Edit,
    Static,
    UpDown,
    Trackbar,
    Dialog,
    Generic,
    Desktop,
};
constexpr WindowType windowTypeOf(WindowClass c) {
    switch (c) {
        case WindowClass::Button:
            return WindowType::Button;
        case WindowClass::Edit:
            return WindowType::Edit;
        case WindowClass::Static:
            return WindowType::Static;
        case WindowClass::UpDown:
            return WindowType::UpDown;
        case WindowClass::Trackbar:
            return WindowType::Trackbar;
    }
    return WindowType::Static;
}

// What the window's parent answered the last time the control was painted:
// the WM_CTLCOLOR* message sent, the colours and mode it left in the device
// context, and the brush it returned (none when it returned null).
struct PaintRecord {
    UINT message = 0;  // 0: never painted
    COLORREF textColor = 0;
    COLORREF backColor = 0;
    int backMode = OPAQUE;
    std::optional<COLORREF> brushColor;
    int count = 0;  // times painted
};

struct ButtonState {
    WPARAM check = BST_UNCHECKED;
    bool pushed = false;  // the mouse button went down on it and is still down
};
struct EditState {
    int selStart = 0;  // the selection; equal ends: the caret, no selection
    int selEnd = 0;
    int limit = 32767;           // characters the user can type
    HWND arrowKeysTo = nullptr;  // an up-down answering the arrow keys typed here
};
struct StaticState {
    HICON icon = nullptr;
};
struct UpDownState {
    int lower = 100;  // the platform's default range runs from 100 down to 0
    int upper = 0;
    int pos = 0;
    HWND buddy = nullptr;
    int heldArrow = 0;  // +1 up, -1 down while the mouse button holds an arrow
};
struct TrackbarState {
    int min = 0;
    int max = 100;
    int pos = 0;
    int pageSize = 20;
    int lineSize = 1;
    bool pageSizeSet = false;  // else the page size follows the range (a fifth of it)
    bool dragging = false;
};

class Window {
  public:
    WindowType type = WindowType::Generic;
    HWND parent = nullptr;
    std::vector<HWND> children;  // creation order: tab order, first on top
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    RECT rect{};  // in the parent's client pixels
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;               // GWLP_USERDATA
    LONG_PTR dialogData[3] = {0, 0, 0};  // DWLP_MSGRESULT, DWLP_DLGPROC, DWLP_USER
    HINSTANCE instance = nullptr;
    const DialogTemplate* dialogTemplate = nullptr;    // dialogs
    const ControlTemplate* controlTemplate = nullptr;  // controls made from a template
    std::variant<std::monostate, ButtonState, EditState, StaticState, UpDownState, TrackbarState>
        state;
    PaintRecord paint;
    bool needsPaint = true;

    bool enabled() const { return (style & WS_DISABLED) == 0; }
    bool visible() const { return (style & WS_VISIBLE) != 0; }
    ButtonState* button() { return std::get_if<ButtonState>(&state); }
    EditState* edit() { return std::get_if<EditState>(&state); }
    StaticState* staticState() { return std::get_if<StaticState>(&state); }
    UpDownState* upDown() { return std::get_if<UpDownState>(&state); }
    TrackbarState* trackbar() { return std::get_if<TrackbarState>(&state); }
};

// A window with a procedure of its own (a property frame, a test's parent).
HWND createWindow(WNDPROC proc, HWND parent, std::string_view text, DWORD style, RECT rect,
                  int id = 0, LONG_PTR userData = 0);

// Whether the window and its parents are shown.
bool isShownOnScreen(HWND h);
// The window the pointer is over when it is at `point` (client pixels of
// `root`): the first child in creation order whose rectangle holds the point
// and that takes the mouse (shown, enabled, and neither a group box nor a static
// without SS_NOTIFY), searched level by level; `root` when no child does.
HWND windowFromPoint(HWND root, POINT point);
// The window that gets the mouse when the pointer is over `target`: `target`
// itself when it takes the mouse, else its parent (a disabled control, a label
// or a group box leaves the mouse to the dialog).
HWND mouseTargetFor(HWND target);
// The controls of `h`'s group: from the nearest WS_GROUP control at or before
// `h` up to the next WS_GROUP control, in creation order.
std::vector<HWND> dialogGroupOf(HWND h);

// Sends the control's WM_CTLCOLOR* message to its parent and records the
// answer in the control's paint record; InvalidateRect and every change of
// text, state or enabling mark a control for painting.
void paintControl(HWND control);
// Paints every shown control under `root` that is marked for painting.
void paintPending(HWND root);

// The base units of a dialog font at 96 dots per inch: the average character
// width and the character height in pixels.
struct DialogBaseUnits {
    int cx = 6;
    int cy = 13;
};
DialogBaseUnits dialogBaseUnits(std::string_view fontName, int pointSize);
DialogBaseUnits dialogBaseUnits(const DialogTemplate& t);
RECT dialogRectToPixels(DialogBaseUnits units, DialogRect r);

// Windows destroyed while messages were being delivered are freed once the
// outermost delivery returns; this frees them at once when none is running.
void collectDestroyedWindows();

}  // namespace zk::win

// WM_HELP's parameter.
struct HELPINFO {
    UINT cbSize;
    int iContextType;  // HELPINFO_WINDOW
    int iCtrlId;
    HANDLE hItemHandle;  // the window that had the focus
    DWORD_PTR dwContextId;
    POINT MousePos;
};
// WM_NOTIFY's parameter, and the up-down's UDN_DELTAPOS form of it.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
struct NMUPDOWN {
    NMHDR hdr;
    int iPos;
    int iDelta;
};

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A child window of class `cls` (controls created by a program rather than a
// template, such as a frame's buttons).
HWND CreateWindowEx(DWORD exStyle, zk::win::WindowClass cls, const char* text, DWORD style, int x,
                    int y, int cx, int cy, HWND parent, int id, HINSTANCE instance);
// A modeless dialog from the module's template `templateId`: the dialog window,
// then its controls in template order, then WM_INITDIALOG (lParam = `param`) to
// `proc`; shown (WM_SHOWWINDOW) when the template has WS_VISIBLE. Null when the
// module has no such template.
HWND CreateDialogParam(HINSTANCE instance, UINT templateId, HWND parent, DLGPROC proc,
                       LPARAM param);
HWND CreateDialogIndirectParam(HINSTANCE instance, const zk::win::DialogTemplate& t, HWND parent,
                               DLGPROC proc, LPARAM param);
// Sends WM_DESTROY to the window and its children and takes them off the screen.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);

HWND GetParent(HWND window);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
HWND GetDesktopWindow();

BOOL SetWindowText(HWND window, const char* text);
int GetWindowText(HWND window, char* buffer, int bufferMax);
int GetWindowTextLength(HWND window);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
UINT GetDlgItemText(HWND dialog, int id, char* buffer, int bufferMax);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);

BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `checkId` and unchecks every other control with an id from `firstId`
// to `lastId`.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);

// Answers whether the window was disabled before.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
// Answers whether the window was visible before; a change of visibility sends
// WM_SHOWWINDOW first.
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL MoveWindow(HWND window, int x, int y, int cx, int cy, BOOL repaint);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND window);
// Dialog units to pixels with the dialog's font.
BOOL MapDialogRect(HWND dialog, RECT* rect);

LONG_PTR GetWindowLongPtr(HWND window, int index);
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value);
inline LONG_PTR GetWindowLong(HWND window, int index) {
    return GetWindowLongPtr(window, index);
}
inline LONG_PTR SetWindowLong(HWND window, int index, LONG_PTR value) {
    return SetWindowLongPtr(window, index, value);
}
// GCLP_HCURSOR: the cursor of the window's class, shared by every window of it.
UINT_PTR GetClassLongPtr(HWND window, int index);
UINT_PTR SetClassLongPtr(HWND window, int index, LONG_PTR value);

HWND SetFocus(HWND window);
HWND GetFocus();
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
