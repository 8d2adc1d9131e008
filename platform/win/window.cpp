// The window objects, their registry and lifetime, the generic window
// functions, the default window and dialog procedures, dialog creation from
// templates, painting and hit testing. The controls' own procedures are in
// controls.cpp.

#include "platform/win/window.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/win/controls.h"
#include "platform/win/desktop.h"
#include "platform/win/resource_module.h"

namespace zk::win {
namespace {

// Owns windows through a mutex-guarded map: a handle counts as live while it is a key there, or
// when it is the desktop. Messages pass through SendMessage to the window's procedure, and a
// per-thread depth counts the nesting. Destroying a window takes it out of the map at once but
// parks the object on a thread-local list until the depth is back to zero, so callers further up
// the stack can still read it. Handlers may destroy windows, so code that goes on using a handle
// after a send checks IsWindow again. Dialogs are built hidden from a template, then initialised,
// focused and shown.
struct Registry {
    std::mutex mutex;
    std::unordered_map<Window*, std::unique_ptr<Window>> live;
};
Registry& registry() {
    static Registry r;
    return r;
}

// Per window thread: how deep message delivery is nested, the windows destroyed
// meanwhile, and the focus and capture.
thread_local int t_depth = 0;
// Objects here have already left the registry, so IsWindow denies them, yet their memory stays
// readable until collectIfIdle empties the list.
thread_local std::vector<std::unique_ptr<Window>> t_destroyed;
thread_local HWND t_focus = nullptr;
thread_local HWND t_capture = nullptr;

HWND registerWindow(std::unique_ptr<Window> w) {
    // The handle is read before the move, which leaves w empty.
    HWND h = w.get();
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.live.emplace(h, std::move(w));
    return h;
}

bool isDialogColorMessage(UINT m) {
    return m == WM_CTLCOLOREDIT || m == WM_CTLCOLORBTN || m == WM_CTLCOLORDLG ||
           m == WM_CTLCOLORSTATIC;
}

// Adapts a dialog procedure to a window procedure. Slot 1 of dialogData holds the DLGPROC and slot
// 0 the message result. Slot 0 is zeroed first, so a procedure that returns TRUE without setting a
// result answers 0. A nested message to the same dialog zeroes it again, so the result has to be
// set after such sends.
LRESULT dialogWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    const auto proc = reinterpret_cast<DLGPROC>(h->dialogData[1]);
    h->dialogData[0] = 0;
    const INT_PTR handled = proc ? proc(h, m, w, l) : FALSE;
    // The procedure may have destroyed the dialog; its slots and default handling no longer apply
    // then.
    if (!IsWindow(h)) return handled;
    if (handled) {
        // These answer with the procedure's own result; the rest with DWLP_MSGRESULT.
        if (isDialogColorMessage(m) || m == WM_INITDIALOG) return handled;
        return h->dialogData[0];
    }
    // Zero tells CreateDialogIndirectParam to leave the focus alone.
    if (m == WM_INITDIALOG) return 0;
    return DefWindowProc(h, m, w, l);
}

void collectIfIdle() {
    if (t_depth == 0) t_destroyed.clear();
}

// Registers the window before linking it to its parent. Appending keeps children in creation
// order, which GetDlgItem, dialogGroupOf, hit testing and the choice of first tab stop all depend
// on. No message is sent from here.
HWND createObject(WindowType type, HWND parent, std::string_view text, DWORD style, RECT rect,
                  int id, WNDPROC proc) {
    auto w = std::make_unique<Window>();
    w->type = type;
    w->parent = parent;
    w->text = std::string(text);
    w->style = style;
    w->rect = rect;
    w->id = id;
    w->proc = proc;
    HWND h = registerWindow(std::move(w));
    if (parent && IsWindow(parent)) parent->children.push_back(h);
    return h;
}

// Moves a window and its descendants from the registry into out, children first. The recursion
// comes before the lock because std::mutex cannot be taken twice by one thread. The link from the
// parent's child list is left to DestroyWindow.
void unlinkTree(HWND h, std::vector<std::unique_ptr<Window>>& out) {
    for (HWND c : h->children) unlinkTree(c, out);
    if (t_focus == h) t_focus = nullptr;
    if (t_capture == h) t_capture = nullptr;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.live.find(h);
    if (it != r.live.end()) {
        out.push_back(std::move(it->second));
        r.live.erase(it);
    }
}

// Tells a parent before its children. The list is copied because a handler may create or destroy
// siblings, and a child already gone by its turn is skipped. DestroyWindow raises t_depth
// beforehand, which keeps h readable after the send.
void sendDestroy(HWND h) {
    SendMessage(h, WM_DESTROY, 0, 0);
    const std::vector<HWND> children = h->children;
    for (HWND c : children)
        if (IsWindow(c)) sendDestroy(c);
}

}  // namespace

HWND createWindow(WNDPROC proc, HWND parent, std::string_view text, DWORD style, RECT rect, int id,
                  LONG_PTR userData) {
    HWND h = createObject(WindowType::Generic, parent, text, style, rect, id, proc);
    // Creation sends no message, so the procedure cannot run before this value is in place.
    h->userData = userData;
    return h;
}

// Climbs the parent chain until the desktop or a window without a parent. One hidden ancestor is
// enough: a visible control in a hidden dialog is not shown.
bool isShownOnScreen(HWND h) {
    for (; h && h->type != WindowType::Desktop; h = h->parent)
        if (!IsWindow(h) || !h->visible()) return false;
    return true;
}

namespace {
bool takesMouse(HWND h) {
    if (!h->visible() || !h->enabled()) return false;
    if (h->type == WindowType::Static) return (h->style & SS_NOTIFY) != 0;
    // The button kind is a value within the masked bits, not a flag of its own, so it is compared
    // after masking.
    if (h->type == WindowType::Button) return (h->style & BS_TYPEMASK) != BS_GROUPBOX;
    return true;
}
}  // namespace

// Finds the window that gets the mouse at p, given in root's client coordinates. Children are
// tried in creation order and the first one that accepts wins.
HWND windowFromPoint(HWND root, POINT p) {
    if (!IsWindow(root)) return nullptr;
    for (HWND c : root->children) {
        const RECT& r = c->rect;
        // Right and bottom edges lie outside: a child from 10 to 20 is hit at 19 but not at 20.
        if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) continue;
        if (!c->visible()) continue;
        if (c->type == WindowType::Dialog || c->type == WindowType::Generic) {
            if (!c->enabled()) return root;
            // The point is shifted into the child's own coordinates: (50, 40) in a child placed at
            // (30, 25) becomes (20, 15).
            return windowFromPoint(c, POINT{p.x - r.left, p.y - r.top});
        }
        if (!c->enabled()) return root;  // a disabled control leaves the mouse to its parent
        // A group box or a plain static does not end the search, so controls created after it and
        // lying inside its frame are still found.
        if (takesMouse(c)) return c;
    }
    return root;
}

// Redirects a control that is hidden, disabled or passive to its parent, while dialogs and generic
// windows keep the mouse whatever their state.
HWND mouseTargetFor(HWND target) {
    if (!IsWindow(target)) return nullptr;
    if (target->type == WindowType::Dialog || target->type == WindowType::Generic) return target;
    return takesMouse(target) ? target : target->parent;
}

// A group runs from the nearest WS_GROUP sibling at or before h up to, but not including, the next
// one. With A(group), B, C(group), D, asking for B gives A and B, and asking for D gives C and D.
// Without an earlier WS_GROUP it starts at the first child.
std::vector<HWND> dialogGroupOf(HWND h) {
    std::vector<HWND> group;
    if (!IsWindow(h) || !h->parent) return group;
    const std::vector<HWND>& siblings = h->parent->children;
    const auto self = std::find(siblings.begin(), siblings.end(), h);
    if (self == siblings.end()) return group;
    auto first = self;
    while (first != siblings.begin() && !((*first)->style & WS_GROUP)) --first;
    group.push_back(*first);
    // Starts after the first member, whose own WS_GROUP would otherwise end the loop at once.
    for (auto it = first + 1; it != siblings.end() && !((*it)->style & WS_GROUP); ++it)
        group.push_back(*it);
    return group;
}

// Asks the parent for a control's colours and records the answer in c->paint; no pixels are drawn.
void paintControl(HWND c) {
    if (!IsWindow(c) || !c->parent) return;
    // Stays in force for statics and for buttons other than push buttons, such as check boxes and
    // group boxes. Disabled or read-only edits use it too, and so start from the button-face
    // background.
    UINT message = WM_CTLCOLORSTATIC;
    if (c->type == WindowType::Edit)
        message = (!c->enabled() || (c->style & ES_READONLY)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    else if (c->type == WindowType::Button) {
        const DWORD t = c->style & BS_TYPEMASK;
        if (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON) message = WM_CTLCOLORBTN;
    } else if (c->type != WindowType::Static) {
        c->needsPaint = false;
        return;  // up-downs and trackbars are drawn in the system's colours
    }
    // The context is filled with system colours before the send, so a parent that changes nothing
    // still yields a complete record. It lives on this stack frame, so a handler must not keep the
    // pointer.
    DeviceContext dc;
    dc.textColor = GetSysColor(COLOR_WINDOWTEXT);
    dc.backColor = GetSysColor(message == WM_CTLCOLOREDIT ? COLOR_WINDOW : COLOR_BTNFACE);
    dc.backMode = OPAQUE;
    const LRESULT brush =
        SendMessage(c->parent, message, reinterpret_cast<WPARAM>(&dc), lparamFromWindow(c));
    // The colour handler may have destroyed the control.
    if (!IsWindow(c)) return;
    // A zero answer clears brushColor below, so the colour of an earlier paint does not linger in
    // the record.
    PaintRecord& p = c->paint;
    p.message = message;
    p.textColor = dc.textColor;
    p.backColor = dc.backColor;
    p.backMode = dc.backMode;
    if (brush)
        p.brushColor = reinterpret_cast<HBRUSH>(brush)->color;
    else
        p.brushColor.reset();
    ++p.count;
    c->needsPaint = false;
}

// Descends into visible containers whether or not they are marked, because a marked control may
// sit under an unmarked one. The containers' own needsPaint is neither read nor cleared here.
// Controls under a hidden container keep their mark until a later pass.
void paintPending(HWND root) {
    if (!IsWindow(root) || !root->visible()) return;
    // Copied because the colour messages sent while painting may change the child list.
    const std::vector<HWND> children = root->children;
    for (HWND c : children) {
        if (!IsWindow(c) || !c->visible()) continue;
        if (c->type == WindowType::Dialog || c->type == WindowType::Generic)
            paintPending(c);
        else if (c->needsPaint)
            paintControl(c);
    }
}

// A table entry counts only if both name and size match. Tahoma at 10 points is not listed, so it
// is scaled: (60 + 4) / 8 = 8 and (130 + 4) / 8 = 16.
DialogBaseUnits dialogBaseUnits(std::string_view fontName, int pointSize) {
    // Measured base units of the dialog fonts at 96 dots per inch; other fonts
    // and sizes scale the 8-point units.
    struct Known {
        std::string_view name;
        int points;
        DialogBaseUnits units;
    };
    static constexpr Known kKnown[] = {
        {"MS Shell Dlg", 8, {6, 13}},  {"MS Shell Dlg 2", 8, {6, 13}},
        {"MS Sans Serif", 8, {6, 13}}, {"MS Sans Serif", 10, {7, 16}},
        {"Tahoma", 8, {6, 13}},        {"Segoe UI", 9, {7, 15}},
    };
    for (const Known& k : kKnown)
        if (k.name == fontName && k.points == pointSize) return k.units;
    // A missing size counts as 8 points, which the formula below turns into 6 by 13.
    if (pointSize <= 0) pointSize = 8;
    return DialogBaseUnits{std::max(1, (6 * pointSize + 4) / 8),
                           std::max(1, (13 * pointSize + 4) / 8)};
}

DialogBaseUnits dialogBaseUnits(const DialogTemplate& t) {
    // Either the style bit or a font name is enough to have the font measured.
    if (!(t.style & DS_SETFONT) && t.fontName.empty())
        return DialogBaseUnits{8, 16};  // system font
    return dialogBaseUnits(t.fontName, t.fontPointSize);
}

// A horizontal unit is a quarter of cx and a vertical one an eighth of cy, rounded to nearest with
// halves away from zero. With units 6 by 13, x = 7 gives (42 + 2) / 4 = 11 and x = -7 gives -11.
// Width and height are rounded apart from the position, so controls of equal size stay equal
// wherever they are placed.
RECT dialogRectToPixels(DialogBaseUnits u, DialogRect r) {
    auto px = [](int v, int unit, int div) {
        return (v * unit + (v >= 0 ? div / 2 : -div / 2)) / div;
    };
    const LONG left = px(r.x, u.cx, 4), top = px(r.y, u.cy, 8);
    return RECT{left, top, left + px(r.cx, u.cx, 4), top + px(r.cy, u.cy, 8)};
}

// Frees the calling thread's parked windows, and does nothing while a message is still being
// delivered on that thread.
void collectDestroyedWindows() {
    collectIfIdle();
}

namespace detail {

// Creates a control with the procedure and the state that belong to its type. The template is kept
// by pointer, so it must outlive the control.
HWND createControl(WindowClass cls, HWND parent, std::string_view text, DWORD style, RECT rect,
                   int id, DWORD exStyle, const ControlTemplate* tmpl) {
    const WindowType type = windowTypeOf(cls);
    HWND h = createObject(type, parent, text, style, rect, id, controlProcFor(type));
    h->exStyle = exStyle;
    h->controlTemplate = tmpl;
    // Inherited before the icon is loaded below, since LoadIcon looks in this module.
    if (parent && IsWindow(parent)) h->instance = parent->instance;
    // The alternative stored must match the type, as accessors such as staticState() are used on
    // that basis.
    switch (type) {
        case WindowType::Button:
            h->state = ButtonState{};
            break;
        case WindowType::Edit:
            h->state = EditState{};
            break;
        case WindowType::Static:
            h->state = StaticState{};
            break;
        case WindowType::UpDown:
            h->state = UpDownState{};
            break;
        case WindowType::Trackbar:
            h->state = TrackbarState{};
            break;
        default:
            break;
    }
    if (type == WindowType::Static && tmpl && tmpl->iconId)
        h->staticState()->icon = LoadIcon(h->instance, tmpl->iconId);
    if (type == WindowType::UpDown) attachAutoBuddy(h);
    return h;
}

}  // namespace detail
}  // namespace zk::win

using namespace zk::win;

// Delivers to the window's current procedure, or answers 0 for a dead handle. If a handler at
// depth 1 destroys its own window, DestroyWindow goes to 2 and back to 1 and frees nothing; the
// object goes when this call brings the depth to 0.
LRESULT SendMessage(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (!IsWindow(h) || !h->proc) return 0;
    ++t_depth;
    const LRESULT r = h->proc(h, m, w, l);
    --t_depth;
    collectIfIdle();
    return r;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT m, WPARAM w, LPARAM l) {
    return SendMessage(GetDlgItem(dialog, id), m, w, l);
}

// Runs the given procedure instead of h->proc, which lets a replacement procedure pass messages on
// to the one it replaced. It counts towards the depth like SendMessage.
LRESULT CallWindowProc(WNDPROC proc, HWND h, UINT m, WPARAM w, LPARAM l) {
    if (!proc) return 0;
    ++t_depth;
    const LRESULT r = proc(h, m, w, l);
    --t_depth;
    collectIfIdle();
    return r;
}

LRESULT DefWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (!IsWindow(h)) return 0;
    // Cursor and help messages climb only through real parents and stop below the desktop.
    const bool child = (h->style & WS_CHILD) && h->parent && h->parent->type != WindowType::Desktop;
    switch (m) {
        case WM_SETTEXT:
            h->text = l ? reinterpret_cast<const char*>(l) : "";
            h->needsPaint = true;
            return TRUE;
        case WM_GETTEXT: {
            char* out = reinterpret_cast<char*>(l);
            if (!out || w == 0) return 0;
            // w counts the terminator: with w = 4, "Hello" is copied as "Hel" and the result is 3.
            // Zero was refused above because w - 1 would wrap round.
            const size_t n = std::min(h->text.size(), static_cast<size_t>(w - 1));
            std::memcpy(out, h->text.data(), n);
            out[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(h->text.size());
        case WM_SETCURSOR:
            // The parent decides first; then the window under the pointer shows
            // its class's cursor.
            if (child && SendMessage(h->parent, WM_SETCURSOR, w, l)) return TRUE;
            // While the message climbs, w still names the window under the pointer, so an
            // ancestor's default handling does not show its own cursor.
            if (windowFromParam(w) == h && LOSHORT(l) == HTCLIENT) {
                if (HCURSOR c = currentDesktop().classCursor(h->type)) {
                    SetCursor(c);
                    return TRUE;
                }
            }
            return FALSE;
        case WM_HELP:
            if (child) return SendMessage(h->parent, WM_HELP, w, l);
            return 0;
        case WM_KEYDOWN:
            if (w == VK_F1) {
                // The structure lives only for the send, so a handler must copy what it needs. The
                // message starts at h and climbs through the WM_HELP case.
                HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, GetDlgCtrlID(h), h, 0, {0, 0}};
                SendMessage(h, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            }
            return 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLOREDIT: {
            HDC dc = reinterpret_cast<HDC>(w);
            // The text background and the returned brush use the same system colour, so text
            // blends into the filled area.
            const int back = m == WM_CTLCOLOREDIT ? COLOR_WINDOW : COLOR_BTNFACE;
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, GetSysColor(back));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(back));
        }
        default:
            return 0;
    }
}

HWND CreateWindowEx(DWORD exStyle, WindowClass cls, const char* text, DWORD style, int x, int y,
                    int cx, int cy, HWND parent, int id, HINSTANCE instance) {
    HWND h = detail::createControl(cls, parent, text ? text : "", style, RECT{x, y, x + cx, y + cy},
                                   id, exStyle, nullptr);
    // An explicit module replaces the one inherited from the parent.
    if (instance) h->instance = instance;
    return h;
}

HWND CreateDialogParam(HINSTANCE instance, UINT templateId, HWND parent, DLGPROC proc,
                       LPARAM param) {
    // Larger ids are refused because the cast below would cut them: 0x10001 would find template 1.
    if (!instance || templateId > 0xFFFF) return nullptr;
    const DialogTemplate* t = instance->findDialog(static_cast<uint16_t>(templateId));
    if (!t) return nullptr;
    return CreateDialogIndirectParam(instance, *t, parent, proc, param);
}

// Builds the dialog and its controls, then sends WM_INITDIALOG, sets the focus and shows the
// dialog, in that order. The template is kept by pointer and read again by MapDialogRect, so it
// must outlive the dialog.
HWND CreateDialogIndirectParam(HINSTANCE instance, const DialogTemplate& t, HWND parent,
                               DLGPROC proc, LPARAM param) {
    const DialogBaseUnits units = dialogBaseUnits(t);
    const RECT r = dialogRectToPixels(units, DialogRect{t.x, t.y, t.cx, t.cy});
    // WS_VISIBLE is held back so that the dialog stays hidden while it is being initialised; it is
    // honoured at the end.
    HWND dlg = createObject(WindowType::Dialog, parent, t.caption, t.style & ~WS_VISIBLE, r, 0,
                            dialogWindowProc);
    dlg->exStyle = t.exStyle;
    dlg->instance = instance;
    dlg->dialogTemplate = &t;
    // Must be stored before the first message, because dialogWindowProc fetches the procedure from
    // this slot.
    dlg->dialogData[1] = reinterpret_cast<LONG_PTR>(proc);
    for (const ControlTemplate& c : t.controls)
        detail::createControl(c.windowClass, dlg, c.text, c.style,
                              dialogRectToPixels(units, c.rect), c.id, c.exStyle, &c);
    HWND firstTab = nullptr;
    for (HWND c : dlg->children)
        if ((c->style & WS_TABSTOP) && c->visible() && c->enabled()) {
            firstTab = c;
            break;
        }
    // A nonzero answer asks for the default focus; a procedure that placed the focus itself
    // returns zero.
    const LRESULT focusDefault =
        SendMessage(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), param);
    // The handler may have closed the dialog. IsWindow only looks the pointer up, so asking about
    // a freed window is valid.
    if (!IsWindow(dlg)) return nullptr;
    if (focusDefault && firstTab && IsWindow(firstTab)) SetFocus(firstTab);
    if (t.style & WS_VISIBLE) ShowWindow(dlg, SW_SHOW);
    // The focus and show messages can also end in destruction, hence another check.
    return IsWindow(dlg) ? dlg : nullptr;
}

// Sends WM_DESTROY through the whole tree while its windows are still registered, and only then
// unlinks them. The raised depth keeps the objects in memory meanwhile. Outside message delivery
// they are freed before this returns.
BOOL DestroyWindow(HWND h) {
    if (!IsWindow(h) || h->type == WindowType::Desktop) return FALSE;
    ++t_depth;
    sendDestroy(h);
    // A handler may already have destroyed h.
    if (IsWindow(h)) {
        if (h->parent && IsWindow(h->parent)) {
            auto& siblings = h->parent->children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
        }
        unlinkTree(h, t_destroyed);
    }
    --t_depth;
    collectIfIdle();
    return TRUE;
}

BOOL IsWindow(HWND h) {
    if (!h) return FALSE;
    // The desktop is a static object outside the registry, so it is accepted separately.
    if (h == GetDesktopWindow()) return TRUE;
    Registry& r = registry();
    // Not recursive: code that holds this mutex must not call IsWindow.
    std::lock_guard lock(r.mutex);
    return r.live.count(h) ? TRUE : FALSE;
}

HWND GetParent(HWND h) {
    if (!IsWindow(h) || !h->parent || h->parent->type == WindowType::Desktop) return nullptr;
    return h->parent;
}

// Looks at direct children only; if ids repeat, the one created first wins.
HWND GetDlgItem(HWND dialog, int id) {
    if (!IsWindow(dialog)) return nullptr;
    for (HWND c : dialog->children)
        if (c->id == id) return c;
    return nullptr;
}

int GetDlgCtrlID(HWND h) {
    return IsWindow(h) ? h->id : 0;
}

HWND GetDesktopWindow() {
    static Window desktop = [] {
        Window w;
        w.type = WindowType::Desktop;
        w.style = WS_VISIBLE;
        w.rect = RECT{0, 0, 1920, 1080};
        w.proc = DefWindowProc;
        return w;
    }();
    return &desktop;
}

BOOL SetWindowText(HWND h, const char* text) {
    if (!IsWindow(h)) return FALSE;
    // Goes through the window's procedure, so a control or a replacement procedure can react to
    // the change.
    return SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowText(HWND h, char* buffer, int bufferMax) {
    if (!buffer || bufferMax <= 0) return 0;
    // Terminated up front so that a dead handle leaves an empty string in the buffer.
    buffer[0] = '\0';
    if (!IsWindow(h)) return 0;
    return static_cast<int>(SendMessage(h, WM_GETTEXT, static_cast<WPARAM>(bufferMax),
                                        reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND h) {
    return static_cast<int>(SendMessage(h, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
    return SetWindowText(GetDlgItem(dialog, id), text);
}

UINT GetDlgItemText(HWND dialog, int id, char* buffer, int bufferMax) {
    if (buffer && bufferMax > 0) buffer[0] = '\0';
    return static_cast<UINT>(GetWindowText(GetDlgItem(dialog, id), buffer, bufferMax));
}

// The same bits print differently: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when not.
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    const std::string text =
        isSigned ? std::to_string(static_cast<int32_t>(value)) : std::to_string(value);
    return SetDlgItemText(dialog, id, text.c_str());
}

// Parses a whole number with optional blanks around it. Failure and a real zero both return 0, so
// only translated tells them apart.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated) *translated = FALSE;
    HWND h = GetDlgItem(dialog, id);
    if (!IsWindow(h)) return 0;
    const std::string& s = h->text;
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (isSigned && i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    if (i == s.size()) return 0;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') break;
        v = v * 10 + static_cast<uint64_t>(s[i] - '0');
        // Checked after every digit, so v cannot overflow 64 bits. The signed limit is one above
        // the largest positive value to let -2147483648 through; a positive 2147483648 is turned
        // away further down.
        if (v > (isSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
    }
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    // Other trailing characters spoil the whole number: "12a" fails.
    if (i != s.size()) return 0;
    if (isSigned && !negative && v > 0x7FFFFFFF) return 0;
    if (translated) *translated = TRUE;
    // Negated in 64 bits, where 2147483648 still fits; "-5" comes back as 0xFFFFFFFB.
    return negative ? static_cast<UINT>(-static_cast<int64_t>(v)) : static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND h = GetDlgItem(dialog, id);
    if (!IsWindow(h)) return FALSE;
    SendMessage(h, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    // A missing button answers 0, the same as an unchecked one.
    return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

// The range includes both ends, and gaps in the ids are skipped. A checkId outside it leaves the
// whole range unchecked.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
    if (!IsWindow(dialog)) return FALSE;
    for (int id = firstId; id <= lastId; ++id)
        if (HWND h = GetDlgItem(dialog, id))
            SendMessage(h, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

// Returns whether the window was disabled before, not whether the call succeeded. Without a change
// no message is sent.
BOOL EnableWindow(HWND h, BOOL enable) {
    if (!IsWindow(h)) return FALSE;
    const BOOL wasDisabled = h->enabled() ? FALSE : TRUE;
    if ((enable != 0) == (wasDisabled == FALSE)) return wasDisabled;
    if (enable)
        h->style &= ~WS_DISABLED;
    else {
        h->style |= WS_DISABLED;
        // Focus and capture are dropped without a message, and only if h itself holds them.
        if (t_focus == h) t_focus = nullptr;
        if (t_capture == h) t_capture = nullptr;
    }
    h->needsPaint = true;
    // Sent after the style change, so the handler already sees the new state.
    SendMessage(h, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND h) {
    return IsWindow(h) && h->enabled();
}

// Returns the earlier visibility. Commands other than SW_HIDE all show the window.
BOOL ShowWindow(HWND h, int command) {
    if (!IsWindow(h)) return FALSE;
    const BOOL wasVisible = h->visible() ? TRUE : FALSE;
    const bool show = command != SW_HIDE;
    if (show == (wasVisible != FALSE)) return wasVisible;
    // Sent before the style bit changes, so during this message visible() still gives the old
    // state.
    SendMessage(h, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!IsWindow(h)) return wasVisible;
    if (show) {
        h->style |= WS_VISIBLE;
        h->needsPaint = true;
        for (HWND c : h->children) c->needsPaint = true;
    } else {
        h->style &= ~WS_VISIBLE;
    }
    return wasVisible;
}

BOOL IsWindowVisible(HWND h) {
    return isShownOnScreen(h) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND h, int x, int y, int cx, int cy, BOOL /*repaint*/) {
    if (!IsWindow(h)) return FALSE;
    h->rect = RECT{x, y, x + cx, y + cy};
    return TRUE;
}

BOOL GetClientRect(HWND h, RECT* r) {
    if (!IsWindow(h) || !r) return FALSE;
    *r = RECT{0, 0, h->rect.right - h->rect.left, h->rect.bottom - h->rect.top};
    return TRUE;
}

// Marks the entire window and its direct children; painting waits for a later UpdateWindow or
// paintPending.
BOOL InvalidateRect(HWND h, const RECT* /*rect*/, BOOL /*erase*/) {
    if (!IsWindow(h)) return FALSE;
    h->needsPaint = true;
    for (HWND c : h->children) c->needsPaint = true;
    return TRUE;
}

BOOL UpdateWindow(HWND h) {
    if (!IsWindow(h)) return FALSE;
    if (h->type == WindowType::Dialog || h->type == WindowType::Generic)
        paintPending(h);
    else if (h->needsPaint && h->visible())
        paintControl(h);
    return TRUE;
}

// Converts dialog units to pixels in place, and needs the template for its font. With units 6 by
// 13, left = 8 becomes 12 and bottom = 16 becomes 26.
BOOL MapDialogRect(HWND dialog, RECT* r) {
    if (!IsWindow(dialog) || !r || !dialog->dialogTemplate) return FALSE;
    const DialogBaseUnits u = dialogBaseUnits(*dialog->dialogTemplate);
    r->left = r->left * u.cx / 4;
    r->right = r->right * u.cx / 4;
    r->top = r->top * u.cy / 8;
    r->bottom = r->bottom * u.cy / 8;
    return TRUE;
}

LONG_PTR GetWindowLongPtr(HWND h, int index) {
    if (!IsWindow(h)) return 0;
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(h->proc);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(h->instance);
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(h->parent);
        case GWLP_ID:
            return h->id;
        case GWL_STYLE:
            return static_cast<LONG_PTR>(h->style);
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(h->exStyle);
        case GWLP_USERDATA:
            return h->userData;
        default:
            // Dialog slots are addressed by byte offset: with 8-byte pointers, 0, 8 and 16 reach
            // slots 0, 1 and 2. The sign is tested first because the remainder is computed
            // unsigned.
            if (h->type == WindowType::Dialog && index >= 0 && index % sizeof(LONG_PTR) == 0 &&
                index / sizeof(LONG_PTR) < 3)
                return h->dialogData[index / sizeof(LONG_PTR)];
            return 0;
    }
}

// Returns the old value, read before the write. For the window procedure this is what a
// replacement hands to CallWindowProc. The module and the parent can be read but not set, and give
// 0 here.
LONG_PTR SetWindowLongPtr(HWND h, int index, LONG_PTR value) {
    if (!IsWindow(h)) return 0;
    LONG_PTR old = GetWindowLongPtr(h, index);
    switch (index) {
        case GWLP_WNDPROC:
            h->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWLP_ID:
            h->id = static_cast<int>(value);
            break;
        case GWL_STYLE:
            // Writes the bits directly, so WM_ENABLE and WM_SHOWWINDOW are not sent.
            h->style = static_cast<DWORD>(value);
            h->needsPaint = true;
            break;
        case GWL_EXSTYLE:
            h->exStyle = static_cast<DWORD>(value);
            break;
        case GWLP_USERDATA:
            h->userData = value;
            break;
        default:
            if (h->type == WindowType::Dialog && index >= 0 && index % sizeof(LONG_PTR) == 0 &&
                index / sizeof(LONG_PTR) < 3)
                h->dialogData[index / sizeof(LONG_PTR)] = value;
            else
                old = 0;
    }
    return old;
}

UINT_PTR GetClassLongPtr(HWND h, int index) {
    if (!IsWindow(h) || index != GCLP_HCURSOR) return 0;
    return reinterpret_cast<UINT_PTR>(currentDesktop().classCursor(h->type));
}

UINT_PTR SetClassLongPtr(HWND h, int index, LONG_PTR value) {
    if (!IsWindow(h) || index != GCLP_HCURSOR) return 0;
    const UINT_PTR old = GetClassLongPtr(h, index);
    // The cursor is kept per window type, so this affects all windows of the type and not just h.
    currentDesktop().setClassCursor(h->type, reinterpret_cast<HCURSOR>(value));
    return old;
}

// Returns the previous holder, and null also when h is refused as dead or disabled. Passing null
// clears the focus.
HWND SetFocus(HWND h) {
    HWND old = t_focus;
    if (h && (!IsWindow(h) || !h->enabled())) return nullptr;
    if (old == h) return old;
    // Set before the messages, so GetFocus inside the WM_KILLFOCUS handler already names the new
    // window.
    t_focus = h;
    if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
    // The WM_KILLFOCUS handler may have moved the focus elsewhere or destroyed h; WM_SETFOCUS is
    // skipped then.
    if (h && IsWindow(h) && t_focus == h)
        SendMessage(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() {
    return IsWindow(t_focus) ? t_focus : nullptr;
}

HWND SetCapture(HWND h) {
    HWND old = t_capture;
    // A dead or null handle clears the capture.
    t_capture = IsWindow(h) ? h : nullptr;
    return old;
}

BOOL ReleaseCapture() {
    t_capture = nullptr;
    return TRUE;
}

HWND GetCapture() {
    return IsWindow(t_capture) ? t_capture : nullptr;
}
