// The control model the pages rely on: notifications and their order, edits,
// up-downs with their buddies, trackbars, check boxes and radio groups.

#include <gtest/gtest.h>

#include <cstring>

#include "dialog_fixture.h"
#include "platform/win/dialog_snapshot.h"

namespace zk::win::testing {
namespace {

using namespace zk::win::rc;

// One dialog holds every kind of control under test, and the tests act on it in two ways: as the
// program, with messages and dialog functions, and as the user, through input. The fixture records
// what reaches the dialog in seen, commands and count pick from that record, and onMessage lets a
// test answer a message or look at the state while it is being handled. Much of what is checked is
// the difference between the two ways, such as which changes notify the dialog and in what order.
// Most tests clear the record after their setup steps.
constexpr ControlTemplate kControls[] = {
    groupBox("Group", IDC_STATIC, {3, 3, 200, 120}),
    autoCheckBox("&Enable", 110, {9, 14, 38, 10}),
    checkBox("Manual", 111, {9, 26, 38, 10}),
    editText(112, {33, 50, 30, 12}, ES_NUMBER),
    upDown(106, {55, 48, 11, 14}, kBuddyUpDown | UDS_NOTHOUSANDS),
    editText(104, {33, 69, 30, 12}, ES_NUMBER),
    upDown(108, {55, 67, 11, 14}),  // no UDS_NOTHOUSANDS: writes separators
    autoRadioButton("&All", 114, {145, 54, 23, 10}, WS_GROUP),
    autoRadioButton("Channel &1", 115, {195, 54, 48, 10}),
    autoRadioButton("Channel &2", 116, {145, 65, 48, 10}),
    autoRadioButton("Random", 140, {20, 220, 43, 10}, WS_GROUP),
    autoRadioButton("Original", 141, {20, 231, 39, 10}),
    trackbar(122, {10, 120, 144, 12}),
    leftText("Label", IDC_STATIC, {13, 133, 8, 8}),
    leftText("", 113, {3, 282, 313, 22}),
    leftText("link", 5242, {3, 150, 50, 8}, SS_NOTIFY),
    pushButton("Set color ...", 143, {20, 254, 41, 14}),
};
// Created visible, which is why showing it again in the last tests counts as no change.
constexpr DialogTemplate kDialog =
    dialog(101, "", DS_CONTROL | WS_CHILD | WS_VISIBLE, "MS Shell Dlg", 8, 319, 306, kControls);

class ControlsTest : public DialogFixture {
  protected:
    // The base has to be set up before open can create the dialog. The record is cleared last,
    // because building the controls already sends messages.
    void SetUp() override {
        DialogFixture::SetUp();
        open(kDialog);
        seen.clear();
    }
};

TEST_F(ControlsTest, DialogIsBuiltFromItsTemplateInOrder) {
    const DialogSnapshot s = snapshotDialog(dialog);
    ASSERT_EQ(s.controls.size(), std::size(kControls));
    // Compares positions as well as identifiers: the order of the template decides the radio
    // groups and which edit an up-down belongs to.
    for (size_t i = 0; i < s.controls.size(); ++i)
        EXPECT_EQ(s.controls[i].id, kControls[i].id) << i;
    EXPECT_EQ(findControl(s, 110)->kind, ControlKind::CheckBox);
    EXPECT_EQ(findControl(s, 114)->kind, ControlKind::RadioButton);
    EXPECT_EQ(findControl(s, 122)->kind, ControlKind::Trackbar);
    EXPECT_EQ(findControl(s, 106)->kind, ControlKind::UpDown);
    // Up-down 106 comes right after edit 112 in the template and has taken it as its buddy.
    EXPECT_EQ(findControl(s, 106)->buddyId, 112);
    EXPECT_EQ(findControl(s, 143)->kind, ControlKind::PushButton);
    EXPECT_EQ(s.controls[0].kind, ControlKind::GroupBox);
    // MS Shell Dlg 8: 6 x 13 base units, so x * 6 / 4 and y * 13 / 8 pixels.
    const RECT r = item(110)->rect;
    // 9 * 6 / 4 = 13.5 is rounded to 14 and 14 * 13 / 8 = 22.75 to 23; the height, 10 * 13 / 8 =
    // 16.25, becomes 16.
    EXPECT_EQ(r.left, 14);
    EXPECT_EQ(r.top, 23);
    EXPECT_EQ(r.right - r.left, 57);
    EXPECT_EQ(r.bottom - r.top, 16);
    // The buddies show the up-downs' starting position.
    EXPECT_EQ(item(112)->text, "0");
}

TEST_F(ControlsTest, ProgramSettingEditTextNotifiesFromInsideTheCall) {
    bool inside = false;
    std::vector<std::string> textsSeenInside;
    // Reads the edit while the notification is running, which proves that the new text is in place
    // before EN_CHANGE is sent.
    onMessage = [&](HWND, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
        if (m == WM_COMMAND && HIWORD(w) == EN_CHANGE) {
            EXPECT_TRUE(inside);
            textsSeenInside.push_back(windowFromParam(l)->text);
        }
        return FALSE;
    };
    // The flag is up just for the two calls, so a notification that was queued and delivered later
    // would fail the check.
    inside = true;
    SetDlgItemText(dialog, 112, "42");
    SetDlgItemText(dialog, 112, "42");  // the same text notifies again
    inside = false;
    EXPECT_EQ(commands(),
              (std::vector<std::pair<int, int>>{
                  {112, EN_UPDATE}, {112, EN_CHANGE}, {112, EN_UPDATE}, {112, EN_CHANGE}}));
    EXPECT_EQ(textsSeenInside, (std::vector<std::string>{"42", "42"}));
}

TEST_F(ControlsTest, TypingReplacesTheWholeTextAsOneChange) {
    struct Case {
        const char* before;
        const char* typed;
        const char* after;
        InputRefusal result;
        int changes;
    };
    // The last value counts EN_CHANGE. In the last row the letter and the minus are dropped and
    // the digits kept, so the text becomes 12 in one change although part of the input was
    // refused.
    const Case cases[] = {
        {"5", "123", "123", InputRefusal::None, 1},
        {"5", "", "", InputRefusal::None, 1},                // a cleared edit
        {"", "", "", InputRefusal::None, 0},                 // nothing changed
        {"7", "1a2-", "12", InputRefusal::RefusedChars, 1},  // digits only
    };
    for (const Case& c : cases) {
        SetDlgItemText(dialog, 112, c.before);
        // Setting the starting text notifies too, and that must not be counted.
        seen.clear();
        EXPECT_EQ(input->type(item(112), c.typed), c.result) << c.typed;
        EXPECT_EQ(item(112)->text, c.after) << c.typed;
        size_t changes = 0;
        // Adds 1 for each match, the comparison being a bool; EN_UPDATE and other controls add 0.
        for (auto [id, code] : commands()) changes += id == 112 && code == EN_CHANGE;
        EXPECT_EQ(changes, static_cast<size_t>(c.changes)) << c.typed;
    }
    // Typing moves the focus to the edit, as a user's click into it would.
    EXPECT_EQ(GetFocus(), item(112));
}

TEST_F(ControlsTest, EditSelection) {
    SetDlgItemText(dialog, 112, "12345");
    seen.clear();
    struct Case {
        WPARAM start;
        LPARAM end;
        int selStart, selEnd;
    };
    // The cases run one after another on the same edit, and the second relies on the first:
    // dropping the selection 0 to 5 leaves the caret at 5.
    const Case cases[] = {
        {0, -1, 0, 5},                        // all
        {static_cast<WPARAM>(-1), -1, 5, 5},  // the selection dropped, caret kept
        {1, 3, 1, 3},
        {4, 2, 2, 4},   // ends swapped
        {2, 99, 2, 5},  // clamped
    };
    for (const Case& c : cases) {
        SendDlgItemMessage(dialog, 112, EM_SETSEL, c.start, c.end);
        DWORD a = 0, b = 0;
        // EM_GETSEL writes the two ends through pointers passed in its parameters.
        SendDlgItemMessage(dialog, 112, EM_GETSEL, reinterpret_cast<WPARAM>(&a),
                           reinterpret_cast<LPARAM>(&b));
        EXPECT_EQ(static_cast<int>(a), c.selStart) << c.start << "," << c.end;
        EXPECT_EQ(static_cast<int>(b), c.selEnd) << c.start << "," << c.end;
    }
    EXPECT_TRUE(commands().empty());  // selecting notifies nothing
}

TEST_F(ControlsTest, UpDownRangesArePackedAs16BitsAndPositionsGoIntoTheBuddy) {
    SendDlgItemMessage(dialog, 106, UDM_SETRANGE, 0, MAKELPARAM(1599, 0));  // upper, lower
    // The answer uses the same packing, upper end in the low word and lower end in the high word.
    EXPECT_EQ(SendDlgItemMessage(dialog, 106, UDM_GETRANGE, 0, 0), MAKELONG(1599, 0));
    seen.clear();
    SendDlgItemMessage(dialog, 106, UDM_SETPOS, 0, MAKELPARAM(1234, 0));
    EXPECT_EQ(item(112)->text, "1234");  // UDS_NOTHOUSANDS
    EXPECT_EQ(commands().back(), (std::pair<int, int>{112, EN_CHANGE}));
    // Cleared so that the next check sees just the repeated UDM_SETPOS.
    seen.clear();
    SendDlgItemMessage(dialog, 106, UDM_SETPOS, 0, MAKELPARAM(1234, 0));
    EXPECT_TRUE(commands().empty());  // the buddy already shows it: not rewritten
    SendDlgItemMessage(dialog, 106, UDM_SETPOS, 0, MAKELPARAM(2000, 0));
    EXPECT_EQ(item(112)->text, "1599");  // clamped into the range
    // The position is a signed 16-bit value: -5 travels as 65531, is read back as -5 and is then
    // clamped to the lower end, 0.
    SendDlgItemMessage(dialog, 106, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(-5), 0));
    EXPECT_EQ(item(112)->text, "0");

    SendDlgItemMessage(dialog, 108, UDM_SETRANGE, 0, MAKELPARAM(1600, 1));
    SendDlgItemMessage(dialog, 108, UDM_SETPOS, 0, MAKELPARAM(1600, 0));
    EXPECT_EQ(item(104)->text, "1,600");  // without UDS_NOTHOUSANDS
    // The position comes from the buddy's text, so the separator in 1,600 has to be understood
    // when it is read back.
    EXPECT_EQ(LOWORD(SendDlgItemMessage(dialog, 108, UDM_GETPOS, 0, 0)), 1600);
    // The high word is the error flag, nonzero when the buddy's text is no valid position.
    EXPECT_EQ(HIWORD(SendDlgItemMessage(dialog, 108, UDM_GETPOS, 0, 0)), 0);
}

TEST_F(ControlsTest, SpinningAnArrowFollowsThePlatformsOrder) {
    SendDlgItemMessage(dialog, 106, UDM_SETRANGE, 0, MAKELPARAM(10, 0));
    SendDlgItemMessage(dialog, 106, UDM_SETPOS, 0, MAKELPARAM(4, 0));
    std::vector<int> deltas;
    onMessage = [&](HWND, UINT m, WPARAM, LPARAM l) -> INT_PTR {
        // Here lParam points to the notification's structure, which is valid during the call, so
        // the step is copied out at once.
        if (m == WM_NOTIFY) deltas.push_back(reinterpret_cast<NMUPDOWN*>(l)->iDelta);
        return FALSE;
    };
    seen.clear();
    EXPECT_EQ(input->spin(item(106), true), InputRefusal::None);
    EXPECT_EQ(item(112)->text, "5");
    std::vector<UINT> order;
    // Reduces the record to the messages of interest. A scroll message is stored as its code plus
    // 0x10000, which cannot collide with a message number, as those fit in 16 bits.
    for (const Seen& s : seen)
        if (s.message == WM_NOTIFY || s.message == WM_VSCROLL ||
            (s.message == WM_COMMAND && HIWORD(s.wParam) == EN_CHANGE))
            order.push_back(s.message == WM_VSCROLL ? 0x10000u | LOWORD(s.wParam) : s.message);
    // UDN_DELTAPOS comes first, while the step can still be refused; then the buddy's text
    // changes, and the scroll messages follow when the new value is in place.
    EXPECT_EQ(order, (std::vector<UINT>{WM_NOTIFY, WM_COMMAND, 0x10000u | SB_THUMBPOSITION,
                                        0x10000u | SB_ENDSCROLL}));
    EXPECT_EQ(deltas, std::vector<int>{1});

    // The user's own text is where the next step starts from.
    input->type(item(112), "9");
    input->spin(item(106), true);
    EXPECT_EQ(item(112)->text, "10");
    seen.clear();
    input->spin(item(106), true);  // at the upper end: nothing moves, nothing rewritten
    EXPECT_EQ(item(112)->text, "10");
    // Other notifications may occur, but EN_CHANGE would mean that the buddy had been written
    // again.
    for (auto [id, code] : commands()) EXPECT_NE(code, EN_CHANGE);
    input->spin(item(106), false);
    EXPECT_EQ(item(112)->text, "9");

    // The arrow keys in the buddy step it too.
    EXPECT_EQ(input->focus(item(112)), InputRefusal::None);
    EXPECT_EQ(GetFocus(), item(112));
    input->key(VK_DOWN);
    EXPECT_EQ(item(112)->text, "8");

    // A dialog refuses the step by answering UDN_DELTAPOS with nonzero, which
    // it does through DWLP_MSGRESULT: TRUE alone only says it handled it.
    onMessage = [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_NOTIFY; };
    input->spin(item(106), true);
    // The value was 8 and the step went through, because the message result was left at zero.
    EXPECT_EQ(item(112)->text, "9");
    onMessage = [](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
        // The result has to be stored before the handler returns TRUE; that return value tells the
        // dialog to pass the stored one on.
        if (m == WM_NOTIFY) SetWindowLongPtr(h, DWLP_MSGRESULT, TRUE);
        return m == WM_NOTIFY;
    };
    input->spin(item(106), true);
    EXPECT_EQ(item(112)->text, "9");
}

TEST_F(ControlsTest, UpArrowMovesTowardsTheUpperEndEvenWhenItIsSmaller) {
    // The platform's default range runs from 100 down to 0.
    input->spin(item(106), true);
    // The starting position 0 is already the upper end of that range, so the arrow has nowhere to
    // go.
    EXPECT_EQ(item(112)->text, "0");
    SendDlgItemMessage(dialog, 106, UDM_SETPOS, 0, MAKELPARAM(50, 0));
    input->spin(item(106), true);
    // Up means towards 0 here, so the step from 50 goes to 49.
    EXPECT_EQ(item(112)->text, "49");
}

TEST_F(ControlsTest, TrackbarPositionsAndScrollCodes) {
    HWND t = item(122);
    // The range is packed into two 16-bit words, so -1599 is cast to WORD and has to come back
    // with its sign.
    SendMessage(t, TBM_SETRANGE, TRUE, MAKELPARAM(static_cast<WORD>(-1599), 1599));
    EXPECT_EQ(SendMessage(t, TBM_GETRANGEMIN, 0, 0), -1599);
    EXPECT_EQ(SendMessage(t, TBM_GETRANGEMAX, 0, 0), 1599);
    // The page size is what VK_NEXT adds further down, from 40 to 50.
    SendMessage(t, TBM_SETPAGESIZE, 0, 10);
    struct Case {
        LPARAM set;
        LRESULT got;
    };
    // Unlike the range, the position is passed whole; values beyond an end are clamped to it.
    for (const Case c : {Case{-300, -300}, Case{5000, 1599}, Case{-5000, -1599}}) {
        SendMessage(t, TBM_SETPOS, TRUE, c.set);
        EXPECT_EQ(SendMessage(t, TBM_GETPOS, 0, 0), c.got);
    }
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(count(WM_HSCROLL), 0u);  // the program's changes notify nothing

    // Gives the drag a known start, before the handler that records codes is installed.
    SendMessage(t, TBM_SETPOS, TRUE, 0);
    std::vector<std::pair<int, LRESULT>> codes;  // code, TBM_GETPOS at that moment
    onMessage = [&](HWND, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
        if (m == WM_HSCROLL) {
            EXPECT_EQ(windowFromParam(l), t);
            // Asks for the position from inside the handler, to show that it is already up to date
            // when the dialog hears of the scroll.
            codes.emplace_back(LOWORD(w), SendMessage(t, TBM_GETPOS, 0, 0));
        }
        return FALSE;
    };
    input->slide(t, 40);
    // A drag reports the tracking, then the final position, then the end, all at 40.
    EXPECT_EQ(codes, (std::vector<std::pair<int, LRESULT>>{
                         {TB_THUMBTRACK, 40}, {TB_THUMBPOSITION, 40}, {TB_ENDTRACK, 40}}));
    codes.clear();
    input->key(VK_NEXT);  // the trackbar has the focus after the drag
    input->key(VK_LEFT);
    // Each key gives its own code followed by TB_ENDTRACK: a page down adds 10 and a line up takes
    // 1 away.
    EXPECT_EQ(codes,
              (std::vector<std::pair<int, LRESULT>>{
                  {TB_PAGEDOWN, 50}, {TB_ENDTRACK, 50}, {TB_LINEUP, 49}, {TB_ENDTRACK, 49}}));
}

TEST_F(ControlsTest, AutoCheckBoxFlipsBeforeTheClickReachesTheDialog) {
    std::vector<UINT> checkSeen;
    onMessage = [&](HWND h, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED)
            checkSeen.push_back(IsDlgButtonChecked(h, LOWORD(w)));
        return FALSE;
    };
    EXPECT_EQ(input->click(item(110)), InputRefusal::None);
    EXPECT_EQ(input->click(item(110)), InputRefusal::None);
    EXPECT_EQ(input->click(item(111)), InputRefusal::None);  // not automatic: stays
    EXPECT_EQ(checkSeen, (std::vector<UINT>{BST_CHECKED, BST_UNCHECKED, BST_UNCHECKED}));

    EnableWindow(item(110), FALSE);
    // The refusal is reported to the caller, and the unchanged count below shows that the dialog
    // heard nothing.
    EXPECT_EQ(input->click(item(110)), InputRefusal::Disabled);
    EXPECT_EQ(checkSeen.size(), 3u);

    // Pressed, then released elsewhere: no click.
    EnableWindow(item(110), TRUE);
    // A click needs the press and the release on the same control, so moving away in between
    // cancels it for both boxes.
    input->hover(item(110));
    input->press();
    input->hover(item(111));
    input->release();
    EXPECT_EQ(checkSeen.size(), 3u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 110), BST_UNCHECKED);
}

TEST_F(ControlsTest, RadioButtonsCheckThemselvesWithinTheirGroup) {
    // Sets up the other group first, to show that the clicks below leave it alone.
    CheckRadioButton(dialog, 140, 141, 141);
    input->click(item(115));
    struct Expect {
        int id;
        UINT check;
    };
    // A group runs from one WS_GROUP button up to the next, so 114 to 116 form one and 140 and 141
    // the other. Clicking 115 clears its own group, and 141 stays checked.
    for (const Expect e :
         {Expect{114, BST_UNCHECKED}, Expect{115, BST_CHECKED}, Expect{116, BST_UNCHECKED},
          Expect{140, BST_UNCHECKED}, Expect{141, BST_CHECKED}})
        EXPECT_EQ(IsDlgButtonChecked(dialog, e.id), e.check) << e.id;
    input->click(item(116));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 115), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 116), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 141), BST_CHECKED);
    // A program's check does not touch the others.
    CheckDlgButton(dialog, 114, BST_CHECKED);
    // Two buttons of one group are now checked. A program that wants the others cleared has to use
    // CheckRadioButton or clear them itself.
    EXPECT_EQ(IsDlgButtonChecked(dialog, 116), BST_CHECKED);
}

TEST_F(ControlsTest, SetCursorNamesTheWindowUnderThePointer) {
    std::vector<std::pair<HWND, UINT>> cursorSeen;  // wParam, mouse message
    onMessage = [&](HWND, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
        // wParam names the window under the pointer, which may be the dialog itself, and the high
        // word of lParam is the mouse message behind the request.
        if (m == WM_SETCURSOR) cursorSeen.emplace_back(windowFromParam(w), HIWORD(l));
        return FALSE;
    };
    input->hover(item(106));   // an up-down takes the mouse
    input->hover(item(113));   // a static without SS_NOTIFY does not
    input->hover(item(5242));  // one with SS_NOTIFY does
    EnableWindow(item(110), FALSE);
    input->hover(item(110));  // a disabled control leaves it to the dialog
    input->hover(dialog);
    input->press();
    input->release();
    // One entry for each of the five moves, then one for the press and one for the release. The
    // plain static and the disabled box are reported as the dialog.
    EXPECT_EQ(cursorSeen, (std::vector<std::pair<HWND, UINT>>{
                              {item(106), WM_MOUSEMOVE},
                              {dialog, WM_MOUSEMOVE},
                              {item(5242), WM_MOUSEMOVE},
                              {dialog, WM_MOUSEMOVE},
                              {dialog, WM_MOUSEMOVE},
                              {dialog, WM_LBUTTONDOWN},
                              {dialog, WM_LBUTTONUP},
                          }));
}

TEST_F(ControlsTest, ClassCursorFollowsAHandledSetCursorUnlessCleared) {
    HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
    onMessage = [&](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
        if (m == WM_SETCURSOR) {
            SetCursor(hand);
            return TRUE;  // without DWLP_MSGRESULT the control goes on with its own
        }
        return FALSE;
    };
    input->hover(item(5242));
    // The dialog returned TRUE but left the message result at zero, so the control went on and set
    // its class cursor over the hand.
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
    // With no class cursor there is nothing to replace the dialog's choice, and the hand stays.
    SetClassLongPtr(item(5242), GCLP_HCURSOR, 0);
    input->hover(item(5242));
    EXPECT_EQ(GetCursor(), hand);
    input->hover(item(112));  // edits keep their I-beam
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_IBEAM));
}

TEST_F(ControlsTest, F1BecomesHelpPassedUpUntilHandled) {
    // The focus decides which control the help request names.
    input->focus(item(110));
    std::vector<int> helpIds;
    onMessage = [&](HWND, UINT m, WPARAM, LPARAM l) -> INT_PTR {
        if (m == WM_HELP) helpIds.push_back(reinterpret_cast<HELPINFO*>(l)->iCtrlId);
        // Answering TRUE for WM_HELP keeps it from going on to the parent.
        return m == WM_HELP;
    };
    input->key(VK_F1);
    EXPECT_EQ(helpIds, std::vector<int>{110});
    // Not handled by the dialog: the parent gets it.
    static int parentHelps = 0;
    // Set again here because a static keeps its value when the test is repeated.
    parentHelps = 0;
    SetWindowLongPtr(parent, GWLP_WNDPROC,
                     reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                         if (m == WM_HELP) ++parentHelps;
                         return DefWindowProc(h, m, w, l);
                     }));
    // With no handler the dialog leaves the message unhandled, and it goes on to the parent.
    onMessage = nullptr;
    input->key(VK_F1);
    EXPECT_EQ(parentHelps, 1);
}

TEST_F(ControlsTest, StaticColoursComeFromTheDialog) {
    static HBRUSH swatch = nullptr;
    swatch = CreateSolidBrush(RGB(10, 20, 30));
    onMessage = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
        if (m == WM_CTLCOLORSTATIC && windowFromParam(l) == GetDlgItem(h, 113)) {
            SetTextColor(reinterpret_cast<HDC>(w), RGB(0, 0, 230));
            SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
        }
        // This static gets a brush of the test's own, which shows that the answer is asked for and
        // kept per control.
        if (m == WM_CTLCOLORSTATIC && windowFromParam(l) == GetDlgItem(h, 5242))
            return reinterpret_cast<INT_PTR>(swatch);
        return FALSE;
    };
    // The handler was installed after the dialog had been built, so the controls have to be
    // painted again to ask for their colours.
    InvalidateRect(dialog, nullptr, TRUE);
    const DialogSnapshot s = snapshotDialog(dialog);
    const PaintRecord& help = findControl(s, 113)->paint;
    EXPECT_EQ(help.message, WM_CTLCOLORSTATIC);
    // A COLORREF keeps blue in its highest byte: RGB(0, 0, 230) has 230 = 0xE6 there, which gives
    // 0xE60000.
    EXPECT_EQ(help.textColor, 0xE60000u);
    EXPECT_EQ(help.backMode, TRANSPARENT);
    EXPECT_EQ(help.brushColor, RGB(240, 240, 240));
    EXPECT_EQ(findControl(s, 5242)->paint.brushColor, RGB(10, 20, 30));
    // Each kind of control asks with its own message, so a handler for statics does not colour
    // buttons or edits.
    EXPECT_EQ(findControl(s, 143)->paint.message, WM_CTLCOLORBTN);
    EXPECT_EQ(findControl(s, 112)->paint.message, WM_CTLCOLOREDIT);
    // A brush the program created is its own to delete; the system's colour brushes are shared,
    // and deleting one is refused.
    EXPECT_TRUE(DeleteObject(swatch));
    EXPECT_FALSE(DeleteObject(GetSysColorBrush(COLOR_BTNFACE)));
}

TEST_F(ControlsTest, ShowWindowSendsShowWindowOnlyOnAChange) {
    ShowWindow(dialog, SW_SHOW);  // already shown
    ShowWindow(dialog, SW_HIDE);
    ShowWindow(dialog, SW_SHOWNORMAL);
    std::vector<WPARAM> shows;
    for (const Seen& s : seen)
        if (s.message == WM_SHOWWINDOW) shows.push_back(s.wParam);
    // Three calls give two messages, one for hiding and one for showing; wParam is FALSE for the
    // first and TRUE for the second.
    EXPECT_EQ(shows, (std::vector<WPARAM>{FALSE, TRUE}));
}

TEST_F(ControlsTest, DestroyingADialogFromItsOwnNotificationIsSafe) {
    onMessage = [&](HWND h, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        // Destroys the dialog, and the clicked button with it, while the click is still being
        // processed. The code that sent the notification must not touch either window afterwards.
        if (m == WM_COMMAND && LOWORD(w) == 143) DestroyWindow(h);
        return FALSE;
    };
    input->click(item(143));
    EXPECT_FALSE(IsWindow(dialog));
}

}  // namespace
}  // namespace zk::win::testing
