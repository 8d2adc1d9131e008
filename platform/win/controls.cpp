// The control classes: buttons (push, check, radio, group box), edits, statics,
// up-downs and trackbars, each as the platform's window procedure for it.

#include "platform/win/controls.h"

#include <algorithm>
#include <cstring>

namespace zk::win::detail {
namespace {

// The parent gets the control's id in the low word, the code in the high word and the control
// itself in lParam. SendMessage returns only when the parent has finished, and its handler may
// have destroyed the control, so callers that go on using `h` test IsWindow first.
void notifyParent(HWND h, WORD code) {
    if (HWND parent = h->parent)
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(h->id), code),
                    lparamFromWindow(h));
}

// The coordinates are signed and relative to the control, so a pointer dragged off to the left
// gives a negative x. The right and bottom edges lie outside: a width of 80 accepts x from 0 to
// 79.
bool pointInside(HWND h, LPARAM l) {
    const int x = LOSHORT(static_cast<uintptr_t>(l)), y = HISHORT(static_cast<uintptr_t>(l));
    return x >= 0 && y >= 0 && x < h->rect.right - h->rect.left && y < h->rect.bottom - h->rect.top;
}

// ---- Buttons ----

void buttonClicked(HWND h) {
    // The automatic types change their check before the parent is told, so a BN_CLICKED handler
    // reads the new state. For the other types the parent sets the check itself.
    const DWORD type = h->style & BS_TYPEMASK;
    const WPARAM check = h->button()->check;
    if (type == BS_AUTOCHECKBOX) {
        SendMessage(h, BM_SETCHECK, check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    } else if (type == BS_AUTO3STATE) {
        // Cycles through 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
        SendMessage(h, BM_SETCHECK, (check + 1) % 3, 0);
    } else if (type == BS_AUTORADIOBUTTON) {
        // Only automatic radio buttons of the same dialog group are cleared; other controls in the
        // group keep their state.
        SendMessage(h, BM_SETCHECK, BST_CHECKED, 0);
        for (HWND other : dialogGroupOf(h))
            if (other != h && other->type == WindowType::Button &&
                (other->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                SendMessage(other, BM_SETCHECK, BST_UNCHECKED, 0);
    }
    if (IsWindow(h)) notifyParent(h, BN_CLICKED);
}

LRESULT buttonProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    ButtonState& b = *h->button();
    const DWORD type = h->style & BS_TYPEMASK;
    switch (m) {
        case BM_GETCHECK:
            return static_cast<LRESULT>(b.check);
        case BM_SETCHECK: {
            if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_GROUPBOX) return 0;
            const bool threeState = type == BS_3STATE || type == BS_AUTO3STATE;
            // A two-state button cannot become indeterminate: BST_INDETERMINATE is 2, its
            // BST_CHECKED bit is clear, and the button ends up unchecked.
            const WPARAM v = w == BST_INDETERMINATE && threeState ? BST_INDETERMINATE
                             : (w & BST_CHECKED)                  ? BST_CHECKED
                                                                  : BST_UNCHECKED;
            if (v != b.check) h->needsPaint = true;
            b.check = v;
            return 0;
        }
        case BM_GETSTATE:
            return static_cast<LRESULT>(b.check | (b.pushed ? BST_PUSHED : 0) |
                                        (GetFocus() == h ? BST_FOCUS : 0));
        case BM_SETSTATE:
            b.pushed = w != 0;
            h->needsPaint = true;
            return 0;
        case BM_CLICK:
            if (!h->enabled() || type == BS_GROUPBOX) return 0;
            // A press and a release at point 0,0 take the same path as the mouse, so focus,
            // capture and notifications come in the usual order. The focus change of the press can
            // run code that destroys the button, hence the test before the release.
            SendMessage(h, WM_LBUTTONDOWN, 0, 0);
            if (IsWindow(h)) SendMessage(h, WM_LBUTTONUP, 0, 0);
            return 0;
        case WM_LBUTTONDOWN:
            if (type == BS_GROUPBOX) return 0;
            SetCapture(h);
            b.pushed = true;
            h->needsPaint = true;
            // SetFocus comes last because it runs the focus handlers; the button's state is
            // complete by then and is not touched afterwards.
            SetFocus(h);
            return 0;
        case WM_LBUTTONUP: {
            // A release without a press on this button is no click.
            if (!b.pushed) return 0;
            // The press is ended and the capture given up before the click is reported, because
            // the click handler may close the dialog or move the focus.
            b.pushed = false;
            h->needsPaint = true;
            if (GetCapture() == h) ReleaseCapture();
            // Letting go outside the button cancels the click.
            if (pointInside(h, l)) buttonClicked(h);
            return 0;
        }
        case WM_SETFOCUS:
            if (h->style & BS_NOTIFY) notifyParent(h, BN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            if (h->style & BS_NOTIFY) notifyParent(h, BN_KILLFOCUS);
            // Losing the focus while held down cancels the press, so the later WM_LBUTTONUP finds
            // `pushed` false and reports nothing.
            if (GetCapture() == h) {
                ReleaseCapture();
                b.pushed = false;
            }
            return 0;
        default:
            return DefWindowProc(h, m, w, l);
    }
}

// ---- Edits ----

void editChanged(HWND h) {
    // EN_UPDATE goes out before EN_CHANGE, and a handler of the first may destroy the edit.
    h->needsPaint = true;
    notifyParent(h, EN_UPDATE);
    if (IsWindow(h)) notifyParent(h, EN_CHANGE);
}

void clampSelection(HWND h) {
    // Brings both ends into 0 to the text's length, so the cuts in replaceSelection cannot start
    // beyond the end.
    EditState& e = *h->edit();
    const int n = static_cast<int>(h->text.size());
    e.selStart = std::clamp(e.selStart, 0, n);
    e.selEnd = std::clamp(e.selEnd, 0, n);
}

void replaceSelection(HWND h, std::string_view text, bool notify) {
    EditState& e = *h->edit();
    clampSelection(h);
    // The ends may be stored in either order. With "hello", selection 1 to 3 and the text "XY",
    // the pieces "h", "XY" and "lo" give "hXYlo" and the caret lands at 3.
    const int a = std::min(e.selStart, e.selEnd), b = std::max(e.selStart, e.selEnd);
    // With nothing selected and nothing to insert no notification goes out, as for a backspace at
    // the start of the text.
    if (a == b && text.empty()) return;
    // Built anew rather than replaced in place, which GCC 12 misreads as overlapping.
    std::string next = h->text.substr(0, static_cast<size_t>(a));
    next.append(text);
    next.append(h->text, static_cast<size_t>(b), std::string::npos);
    h->text = std::move(next);
    e.selStart = e.selEnd = a + static_cast<int>(text.size());
    // Text and caret are both final here, so a handler that reads the edit sees the finished
    // change.
    if (notify) editChanged(h);
}

LRESULT editProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    EditState& e = *h->edit();
    switch (m) {
        case WM_SETTEXT:
            h->text = l ? reinterpret_cast<const char*>(l) : "";
            e.selStart = e.selEnd = 0;
            // Text set by the program is reported like typed text, so a handler of EN_CHANGE that
            // sets the text again calls itself.
            editChanged(h);
            return TRUE;
        case EM_SETSEL: {
            const int start = static_cast<int>(static_cast<intptr_t>(w));
            const int end = static_cast<int>(l);
            const int n = static_cast<int>(h->text.size());
            if (start == -1) {
                e.selStart = e.selEnd;  // the selection goes, the caret stays
            } else {
                // A negative end means the end of the text: 0 and -1 on a text of 5 select 0 to 5.
                // The pair is then put in ascending order.
                e.selStart = start < 0 ? n : std::min(start, n);
                e.selEnd = end < 0 ? n : std::min(end, n);
                if (e.selStart > e.selEnd) std::swap(e.selStart, e.selEnd);
            }
            h->needsPaint = true;
            return 0;
        }
        case EM_GETSEL:
            clampSelection(h);
            // The optional pointers receive the full positions; the packed result holds 16 bits
            // for each, so larger positions are capped at 0xFFFF there.
            if (w) *reinterpret_cast<DWORD*>(w) = static_cast<DWORD>(e.selStart);
            if (l) *reinterpret_cast<DWORD*>(l) = static_cast<DWORD>(e.selEnd);
            return MAKELONG(static_cast<uint32_t>(std::min(e.selStart, 0xFFFF)),
                            static_cast<uint32_t>(std::min(e.selEnd, 0xFFFF)));
        case EM_REPLACESEL:
            // The limit and ES_READONLY are tested for typed characters, not for this message.
            replaceSelection(h, l ? reinterpret_cast<const char*>(l) : "", true);
            return 0;
        case EM_LIMITTEXT:
            // Zero asks for the largest limit.
            e.limit = w ? static_cast<int>(std::min<WPARAM>(w, 0x7FFFFFFE)) : 0x7FFFFFFE;
            return 0;
        case EM_GETLIMITTEXT:
            return e.limit;
        case EM_SETREADONLY:
            if (w)
                h->style |= ES_READONLY;
            else
                h->style &= ~ES_READONLY;
            h->needsPaint = true;
            return TRUE;
        case WM_CHAR: {
            if (h->style & ES_READONLY) return 0;
            const char c = static_cast<char>(w);
            if (w == VK_BACK) {
                // Without a selection the position before the caret is selected and then deleted:
                // "abc" with the caret at 3 becomes "ab".
                if (e.selStart == e.selEnd && e.selStart > 0) --e.selStart;
                replaceSelection(h, {}, true);
                return 0;
            }
            // The test is unsigned so that bytes from 128 up, which a signed char would hold as
            // negative numbers, are not taken for control characters.
            if (static_cast<unsigned char>(c) < 32) return 0;
            if ((h->style & ES_NUMBER) && (c < '0' || c > '9')) return 0;  // refused
            // A typed character replaces the selection, so the selected part does not count. With
            // limit 3 and "abc", one selected character gives 3 - 1 + 1 = 3 and is accepted; with
            // none selected, 4 exceeds the limit and the parent gets EN_MAXTEXT.
            const int selected = std::abs(e.selEnd - e.selStart);
            if (static_cast<int>(h->text.size()) - selected + 1 > e.limit) {
                notifyParent(h, EN_MAXTEXT);
                return 0;
            }
            replaceSelection(h, std::string_view(&c, 1), true);
            return 0;
        }
        case WM_KEYDOWN:
            // setBuddy makes this link for up-downs with UDS_ARROWKEYS. The IsWindow test covers
            // an up-down destroyed before its edit.
            if ((w == VK_UP || w == VK_DOWN) && IsWindow(e.arrowKeysTo)) {
                upDownStep(e.arrowKeysTo, w == VK_UP);
                return 0;
            }
            return DefWindowProc(h, m, w, l);
        case WM_KEYUP:
            // Letting the key go ends the scroll, as releasing the mouse on the up-down's arrow
            // does.
            if ((w == VK_UP || w == VK_DOWN) && IsWindow(e.arrowKeysTo)) upDownEnd(e.arrowKeysTo);
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(h);
            return 0;
        case WM_SETFOCUS:
            notifyParent(h, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            notifyParent(h, EN_KILLFOCUS);
            return 0;
        default:
            return DefWindowProc(h, m, w, l);
    }
}

// ---- Statics ----

LRESULT staticProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    StaticState& s = *h->staticState();
    switch (m) {
        case STM_SETICON: {
            // The former icon is handed back, so the caller can restore or free it.
            HICON old = s.icon;
            s.icon = reinterpret_cast<HICON>(w);
            h->needsPaint = true;
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETICON:
            return reinterpret_cast<LRESULT>(s.icon);
        case WM_LBUTTONDOWN:
            if (h->style & SS_NOTIFY) notifyParent(h, STN_CLICKED);
            return 0;
        default:
            return DefWindowProc(h, m, w, l);
    }
}

// ---- Up-downs ----

int upDownClamp(const UpDownState& s, int v) {
    // The range may run backwards, and std::clamp needs its bounds in order. With lower 100 and
    // upper 0, a value of 120 becomes 100.
    return std::clamp(v, std::min(s.lower, s.upper), std::max(s.lower, s.upper));
}

// The buddy's text as a number: optional sign, digits, and thousands
// separators unless UDS_NOTHOUSANDS; false when it is not one.
bool readBuddy(HWND u, int& value) {
    const UpDownState& s = *u->upDown();
    if (!IsWindow(s.buddy)) return false;
    const std::string& t = s.buddy->text;
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    int64_t v = 0;
    bool digits = false;
    for (; i < t.size(); ++i) {
        // A separator counts only after a digit, and its place is not checked: "1,234" reads as
        // 1234, while ",5" is refused.
        if (t[i] == ',' && !(u->style & UDS_NOTHOUSANDS) && digits) continue;
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
        digits = true;
        // Testing after each digit stops long before 64 bits could overflow. The sign is applied
        // later, so -2147483648 is refused as well.
        if (v > 0x7FFFFFFF) return false;
    }
    if (!digits) return false;
    value = static_cast<int>(negative ? -v : v);
    // `value` is written even when it lies outside the range, so callers use it only when the
    // answer is true.
    return value >= std::min(s.lower, s.upper) && value <= std::max(s.lower, s.upper);
}

// Writes the position into the buddy; unless `always`, only when the buddy's
// text differs from it.
void writeBuddy(HWND u, bool always) {
    const UpDownState& s = *u->upDown();
    if (!(u->style & UDS_SETBUDDYINT) || !IsWindow(s.buddy)) return;
    const std::string text = upDownText(u, s.pos);
    // The comparison is with the formatted text, so a typed "1234" is rewritten as "1,234" when
    // separators are on. SetWindowText makes an edit send EN_CHANGE, which is why equal text is
    // normally left alone.
    if (always || s.buddy->text != text) SetWindowText(s.buddy, text.c_str());
}

void setBuddy(HWND u, HWND buddy) {
    UpDownState& s = *u->upDown();
    // The old edit's arrow-key link is cut only if it still points here, since another up-down may
    // have claimed that edit meanwhile.
    if (IsWindow(s.buddy) && s.buddy->edit() && s.buddy->edit()->arrowKeysTo == u)
        s.buddy->edit()->arrowKeysTo = nullptr;
    s.buddy = IsWindow(buddy) ? buddy : nullptr;
    if (s.buddy && (u->style & UDS_ARROWKEYS) && s.buddy->edit()) s.buddy->edit()->arrowKeysTo = u;
}

// The message has 16 bits for the position, so 70000 arrives as 4464; UDM_GETPOS32 gives the full
// value.
void upDownScroll(HWND u, WORD code) {
    if (HWND parent = u->parent)
        SendMessage(parent, (u->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                    MAKEWPARAM(code, static_cast<uint32_t>(u->upDown()->pos)), lparamFromWindow(u));
}

LRESULT upDownProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    UpDownState& s = *h->upDown();
    switch (m) {
        case UDM_SETRANGE:
            // The upper end is in the low word and the lower end in the high word, both signed. A
            // position outside the new range stays until it is next set, stepped or read from the
            // buddy.
            s.upper = LOSHORT(static_cast<uintptr_t>(l));
            s.lower = HISHORT(static_cast<uintptr_t>(l));
            h->needsPaint = true;
            return 0;
        case UDM_SETRANGE32:
            s.lower = static_cast<int>(static_cast<intptr_t>(w));
            s.upper = static_cast<int>(l);
            h->needsPaint = true;
            return 0;
        case UDM_GETRANGE:
            return MAKELONG(static_cast<uint32_t>(s.upper), static_cast<uint32_t>(s.lower));
        case UDM_GETRANGE32:
            if (w) *reinterpret_cast<int*>(w) = s.lower;
            if (l) *reinterpret_cast<int*>(l) = s.upper;
            return 0;
        case UDM_SETPOS:
        case UDM_SETPOS32: {
            const int old = s.pos;
            s.pos = upDownClamp(
                s, m == UDM_SETPOS ? LOSHORT(static_cast<uintptr_t>(l)) : static_cast<int>(l));
            // The buddy is rewritten only when its text differs, so a page that
            // sets the position from inside the buddy's EN_CHANGE does not loop.
            writeBuddy(h, false);
            // Both messages answer the former position; the 16-bit one returns it as an unsigned
            // word, so -1 comes back as 65535.
            return m == UDM_SETPOS ? static_cast<LRESULT>(static_cast<WORD>(old)) : old;
        }
        case UDM_GETPOS:
        case UDM_GETPOS32: {
            bool error = false;
            // What the user typed in the buddy takes precedence over the stored position. Text
            // that is no number or is out of range leaves the position alone and sets the error
            // mark.
            if ((h->style & UDS_SETBUDDYINT) && s.buddy) {
                int v = 0;
                if (readBuddy(h, v))
                    s.pos = v;
                else
                    error = true;
            }
            if (m == UDM_GETPOS32) {
                if (l) *reinterpret_cast<BOOL*>(l) = error ? TRUE : FALSE;
                return s.pos;
            }
            return MAKELONG(static_cast<uint32_t>(s.pos), error ? 1u : 0u);
        }
        case UDM_SETBUDDY: {
            HWND old = s.buddy;
            setBuddy(h, windowFromParam(w));
            return reinterpret_cast<LRESULT>(old);
        }
        case UDM_GETBUDDY:
            return reinterpret_cast<LRESULT>(s.buddy);
        case WM_LBUTTONDOWN: {
            // The upper half (the right half of a horizontal one) is the up arrow.
            const int x = LOSHORT(static_cast<uintptr_t>(l)),
                      y = HISHORT(static_cast<uintptr_t>(l));
            const bool up = (h->style & UDS_HORZ) ? x >= (h->rect.right - h->rect.left) / 2
                                                  : y < (h->rect.bottom - h->rect.top) / 2;
            SetCapture(h);
            if (IsWindow(s.buddy)) SetFocus(s.buddy);
            // Moving the focus runs other windows' handlers, which may destroy this control and
            // with it the state `s` refers to.
            if (!IsWindow(h)) return 0;
            s.heldArrow = up ? 1 : -1;
            upDownStep(h, up);
            return 0;
        }
        case WM_LBUTTONUP:
            // `heldArrow` marks a press that began here, so each one ends with a single
            // SB_ENDSCROLL.
            if (s.heldArrow == 0) return 0;
            s.heldArrow = 0;
            if (GetCapture() == h) ReleaseCapture();
            upDownEnd(h);
            return 0;
        default:
            return DefWindowProc(h, m, w, l);
    }
}

// ---- Trackbars ----

void trackbarNotify(HWND t, WORD code) {
    // Only the two thumb codes carry the position; for the others the parent asks with TBM_GETPOS.
    const WPARAM pos = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION)
                           ? static_cast<uint32_t>(t->trackbar()->pos)
                           : 0;
    if (HWND parent = t->parent)
        SendMessage(parent, (t->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL,
                    MAKEWPARAM(code, static_cast<uint32_t>(pos)), lparamFromWindow(t));
}

void trackbarRangeChanged(TrackbarState& s) {
    // Until a page size is set explicitly it follows the range, at a fifth but not below 1: 0 to
    // 100 gives 20, 0 to 3 gives 1.
    if (!s.pageSizeSet) s.pageSize = std::max(1, (s.max - s.min) / 5);
    // The ends can be set one at a time, so the minimum may briefly exceed the maximum. Minimum 50
    // with maximum 10 puts the position at 50.
    s.pos = std::clamp(s.pos, s.min, std::max(s.min, s.max));
}

LRESULT trackbarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    TrackbarState& s = *h->trackbar();
    switch (m) {
        case TBM_GETPOS:
            return s.pos;
        case TBM_GETRANGEMIN:
            return s.min;
        case TBM_GETRANGEMAX:
            return s.max;
        case TBM_SETPOS:
            // A position set by the program sends the parent no scroll message, so a page can
            // update the slider from its own scroll handler.
            s.pos = std::clamp(static_cast<int>(l), s.min, std::max(s.min, s.max));
            h->needsPaint = true;
            return 0;
        case TBM_SETRANGE:
            // Here the low word is the minimum, the reverse of an up-down's range message.
            s.min = LOSHORT(static_cast<uintptr_t>(l));
            s.max = HISHORT(static_cast<uintptr_t>(l));
            trackbarRangeChanged(s);
            h->needsPaint = true;
            return 0;
        case TBM_SETRANGEMIN:
            s.min = static_cast<int>(l);
            trackbarRangeChanged(s);
            h->needsPaint = true;
            return 0;
        case TBM_SETRANGEMAX:
            s.max = static_cast<int>(l);
            trackbarRangeChanged(s);
            h->needsPaint = true;
            return 0;
        case TBM_SETPAGESIZE: {
            const int old = s.pageSize;
            s.pageSize = static_cast<int>(l);
            s.pageSizeSet = true;
            return old;
        }
        case TBM_GETPAGESIZE:
            return s.pageSize;
        case TBM_SETLINESIZE: {
            const int old = s.lineSize;
            s.lineSize = static_cast<int>(l);
            return old;
        }
        case TBM_GETLINESIZE:
            return s.lineSize;
        case TBM_SETTICFREQ:
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(h);
            if (!IsWindow(h)) return 0;
            SetCapture(h);
            // The press does not move the thumb; trackbarDragTo does that while the drag lasts.
            s.dragging = true;
            return 0;
        case WM_LBUTTONUP:
            if (!s.dragging) return 0;
            s.dragging = false;
            if (GetCapture() == h) ReleaseCapture();
            // The final position is reported first and the end of tracking second; the parent may
            // destroy the trackbar in between.
            trackbarNotify(h, TB_THUMBPOSITION);
            if (IsWindow(h)) trackbarNotify(h, TB_ENDTRACK);
            return 0;
        case WM_KEYDOWN: {
            WORD code;
            int target = s.pos;
            switch (w) {
                case VK_LEFT:
                case VK_UP:
                    code = TB_LINEUP;
                    target -= s.lineSize;
                    break;
                case VK_RIGHT:
                case VK_DOWN:
                    code = TB_LINEDOWN;
                    target += s.lineSize;
                    break;
                case VK_PRIOR:
                    code = TB_PAGEUP;
                    target -= s.pageSize;
                    break;
                case VK_NEXT:
                    code = TB_PAGEDOWN;
                    target += s.pageSize;
                    break;
                case VK_HOME:
                    code = TB_TOP;
                    target = s.min;
                    break;
                case VK_END:
                    code = TB_BOTTOM;
                    target = s.max;
                    break;
                default:
                    return DefWindowProc(h, m, w, l);
            }
            // Steps stop at the ends: with range 0 to 100, page size 20 and position 95, a page
            // down aims at 115 and lands on 100. The parent is told even if the position did not
            // change.
            s.pos = std::clamp(target, s.min, std::max(s.min, s.max));
            h->needsPaint = true;
            trackbarNotify(h, code);
            return 0;
        }
        case WM_KEYUP:
            switch (w) {
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN:
                case VK_PRIOR:
                case VK_NEXT:
                case VK_HOME:
                case VK_END:
                    // Only the keys that move the thumb end a tracking sequence.
                    trackbarNotify(h, TB_ENDTRACK);
                    return 0;
                default:
                    return 0;
            }
        default:
            return DefWindowProc(h, m, w, l);
    }
}

}  // namespace

WNDPROC controlProcFor(WindowType type) {
    switch (type) {
        case WindowType::Button:
            return buttonProc;
        case WindowType::Edit:
            return editProc;
        case WindowType::Static:
            return staticProc;
        case WindowType::UpDown:
            return upDownProc;
        case WindowType::Trackbar:
            return trackbarProc;
        default:
            return DefWindowProc;
    }
}

void attachAutoBuddy(HWND u) {
    if (!(u->style & UDS_AUTOBUDDY) || !u->parent) return;
    const std::vector<HWND>& siblings = u->parent->children;
    const auto self = std::find(siblings.begin(), siblings.end(), u);
    // The buddy is the sibling just before the up-down in the parent's list, so a first child gets
    // none.
    if (self == siblings.begin() || self == siblings.end()) return;
    setBuddy(u, *(self - 1));
    // Written even when the text already matches, so a buddy under UDS_SETBUDDYINT gets its
    // starting value through WM_SETTEXT.
    writeBuddy(u, true);
}

std::string upDownText(HWND u, int pos) {
    // Widened to 64 bits before the sign is dropped, because the smallest int has no positive
    // counterpart in 32 bits.
    const std::string digits = std::to_string(pos < 0 ? -static_cast<int64_t>(pos) : pos);
    const bool separators = !(u->style & UDS_NOTHOUSANDS);
    std::string out = pos < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three, but not in front: 1234567
        // gets one with 6 and one with 3 left, giving "1,234,567".
        if (separators && i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

void upDownStep(HWND u, bool up) {
    UpDownState& s = *u->upDown();
    if ((u->style & UDS_SETBUDDYINT) && s.buddy) {
        int v = 0;
        // The step starts from the number the user typed; unreadable text falls back on the stored
        // position.
        if (readBuddy(u, v)) s.pos = v;
    }
    // "Up" moves towards the upper end, which may be the smaller number.
    const int delta = (up ? 1 : -1) * (s.lower > s.upper ? -1 : 1);
    // The parent is asked before anything changes, with the present position and the proposed step
    // of 1 or -1. A nonzero answer leaves position and buddy as they are and sends no scroll
    // message.
    NMUPDOWN change{{u, static_cast<UINT_PTR>(u->id), UDN_DELTAPOS}, s.pos, delta};
    if (u->parent && SendMessage(u->parent, WM_NOTIFY, static_cast<WPARAM>(u->id),
                                 reinterpret_cast<LPARAM>(&change)))
        return;  // the parent refused the change
    if (!IsWindow(u)) return;
    const int lo = std::min(s.lower, s.upper), hi = std::max(s.lower, s.upper);
    int next = s.pos + delta;
    // In a range of 0 to 10, a step up from 10 gives 11, which becomes 0 with UDS_WRAP and 10
    // without.
    if (next < lo) next = (u->style & UDS_WRAP) ? hi : lo;
    if (next > hi) next = (u->style & UDS_WRAP) ? lo : hi;
    const bool moved = next != s.pos;
    s.pos = next;
    u->needsPaint = true;
    // A step that moved always rewrites the buddy; one stopped at an end does so only if the text
    // differs, as after a badly typed entry.
    writeBuddy(u, moved);
    if (IsWindow(u)) upDownScroll(u, SB_THUMBPOSITION);
}

void upDownEnd(HWND u) {
    upDownScroll(u, SB_ENDSCROLL);
}

void trackbarDragTo(HWND t, int pos) {
    TrackbarState& s = *t->trackbar();
    const int next = std::clamp(pos, s.min, std::max(s.min, s.max));
    // A drag that stays on the same position is not reported, so the parent gets one TB_THUMBTRACK
    // for each change.
    if (next == s.pos) return;
    s.pos = next;
    t->needsPaint = true;
    trackbarNotify(t, TB_THUMBTRACK);
}

void editUserReplace(HWND edit, std::string_view text) {
    EditState& e = *edit->edit();
    const int selected = std::abs(e.selEnd - e.selStart);
    // The selection makes room because it is replaced: limit 10, length 8 and 3 selected leave 5.
    // A text already over its limit leaves no room rather than a negative one.
    const size_t room = static_cast<size_t>(
        std::max(0, e.limit - (static_cast<int>(edit->text.size()) - selected)));
    // Text that is too long is cut to fit instead of being refused whole, and no EN_MAXTEXT is
    // sent.
    if (text.size() > room) text = text.substr(0, room);
    replaceSelection(edit, text, true);
}

}  // namespace zk::win::detail
